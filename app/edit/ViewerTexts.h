#pragma once

// The texts the viewer shows, by text id. Until a translation is installed qtTrId gives the id
// back; the English source text (also the meta-comment lupdate reads) stands in then.

#include <QString>
#include <QtGlobal>

namespace edit {

struct ViewerText {
    const char* id;
    const char* english;
};

//% "Photo"
inline constexpr ViewerText kPhotoName{QT_TRID_NOOP("viewer_photo"), "Photo"};
//% "Before"
inline constexpr ViewerText kBeforeLabel{QT_TRID_NOOP("viewer_before"), "Before"};
//% "After"
inline constexpr ViewerText kAfterLabel{QT_TRID_NOOP("viewer_after"), "After"};
//% "%1 %"
inline constexpr ViewerText kZoomPercent{QT_TRID_NOOP("viewer_zoom_percent"), "%1 %"};
//% "Zoom %1 %"
inline constexpr ViewerText kZoomDescription{QT_TRID_NOOP("viewer_zoom_description"), "Zoom %1 %"};
//% "Split"
inline constexpr ViewerText kSplitButton{QT_TRID_NOOP("viewer_split"), "Split"};
//% "Compare with the original"
inline constexpr ViewerText kSplitName{QT_TRID_NOOP("viewer_split_name"), "Compare with the original"};
//% "Compare with the original (S): left/right, top/bottom, off"
inline constexpr ViewerText kSplitTip{QT_TRID_NOOP("viewer_split_tip"),
                                      "Compare with the original (S): left/right, top/bottom, off"};
//% "Off"
inline constexpr ViewerText kSplitOff{QT_TRID_NOOP("viewer_split_off"), "Off"};
//% "Left/right"
inline constexpr ViewerText kSplitLeftRight{QT_TRID_NOOP("viewer_split_left_right"), "Left/right"};
//% "Top/bottom"
inline constexpr ViewerText kSplitTopBottom{QT_TRID_NOOP("viewer_split_top_bottom"), "Top/bottom"};
//% "Loading %1..."
inline constexpr ViewerText kLoading{QT_TRID_NOOP("viewer_loading"), "Loading %1..."};

//% "Tessel - %1"
inline constexpr ViewerText kWindowTitle{QT_TRID_NOOP("viewer_window_title"), "Tessel - %1"};
//% "No OpenGL renderer could be made"
inline constexpr ViewerText kNoRenderer{QT_TRID_NOOP("viewer_no_renderer"), "No OpenGL renderer could be made"};
//% "Cannot open the photo %1"
inline constexpr ViewerText kCannotOpen{QT_TRID_NOOP("viewer_cannot_open"), "Cannot open the photo %1"};
//% "The filter %1 refused its arguments"
inline constexpr ViewerText kFilterRefused{QT_TRID_NOOP("viewer_filter_refused"),
                                           "The filter %1 refused its arguments"};

inline QString text(const ViewerText& entry) {
    QString translated = qtTrId(entry.id);
    return translated == QLatin1String(entry.id) ? QString::fromUtf8(entry.english) : translated;
}

}  // namespace edit

#pragma once

// The texts the preview shows, by text id. Until a translation is installed qtTrId gives the id
// back; the English source text (also the meta-comment lupdate reads) stands in then.

#include <QString>
#include <QtGlobal>

namespace edit {

struct PreviewText {
    const char* id;
    const char* english;
};

//% "Photo"
inline constexpr PreviewText kPhotoName{QT_TRID_NOOP("viewer_photo"), "Photo"};
//% "Before"
inline constexpr PreviewText kBeforeLabel{QT_TRID_NOOP("viewer_before"), "Before"};
//% "After"
inline constexpr PreviewText kAfterLabel{QT_TRID_NOOP("viewer_after"), "After"};
//% "%1 %"
inline constexpr PreviewText kZoomPercent{QT_TRID_NOOP("viewer_zoom_percent"), "%1 %"};
//% "Zoom %1 %"
inline constexpr PreviewText kZoomDescription{QT_TRID_NOOP("viewer_zoom_description"), "Zoom %1 %"};
//% "Loading %1..."
inline constexpr PreviewText kLoading{QT_TRID_NOOP("viewer_loading"), "Loading %1..."};

//% "No OpenGL renderer could be made"
inline constexpr PreviewText kNoRenderer{QT_TRID_NOOP("viewer_no_renderer"), "No OpenGL renderer could be made"};
//% "Cannot open the photo %1"
inline constexpr PreviewText kCannotOpen{QT_TRID_NOOP("viewer_cannot_open"), "Cannot open the photo %1"};

inline QString text(const PreviewText& entry) {
    QString translated = qtTrId(entry.id);
    return translated == QLatin1String(entry.id) ? QString::fromUtf8(entry.english) : translated;
}

}  // namespace edit

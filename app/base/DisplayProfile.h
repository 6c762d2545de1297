#pragma once

// The colour profile of the display a window is on, as the desktop's colour manager announces it:
// on X11 the root window's "_ICC_PROFILE" property for the first monitor and "_ICC_PROFILE_n" for
// the n-th after it (the convention colour managers such as colord follow). Empty, which the
// conversions take as sRGB, where nothing announces one (no colour manager, another windowing
// system) or what is announced is larger than any display profile is.

#include <cstdint>
#include <vector>

class QWidget;

std::vector<uint8_t> displayProfile(const QWidget& widget);

// Profiles larger than this are not taken: a display's is a few kilobytes, a detailed one a few
// hundred.
inline constexpr uint32_t kMaxDisplayProfileBytes = 8u << 20;

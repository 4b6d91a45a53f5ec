/*
 * Names the icon glyphs as char32_t values that tool presets and the painter's rotate handle refer
 * to. The values lie in Unicode's private use area, so they show the intended picture only in the
 * matching icon font.
 */
#pragma once

namespace draw_demo {

// Code points of the Material Icons font glyphs the drawing board shows.
namespace MaterialIcon {
inline constexpr char32_t edit = 0xe3c9;
inline constexpr char32_t brush = 0xe3ae;
inline constexpr char32_t filterBAndW = 0xe3db;
inline constexpr char32_t cleaningServices = 0xf0ff;
inline constexpr char32_t horizontalRule = 0xf108;
inline constexpr char32_t waves = 0xe176;
inline constexpr char32_t arrowForward = 0xe5c8;
inline constexpr char32_t compareArrows = 0xe915;
inline constexpr char32_t cropSquare = 0xe3c6;
inline constexpr char32_t circle = 0xef4a;
inline constexpr char32_t changeHistory = 0xe86b;
inline constexpr char32_t selectAll = 0xe162;
inline constexpr char32_t undo = 0xe166;
inline constexpr char32_t redo = 0xe15a;
// Carries a suffix because delete is a C++ keyword.
inline constexpr char32_t deleteIcon = 0xe872;
inline constexpr char32_t moreVert = 0xe5d4;
inline constexpr char32_t rotateRight = 0xe41a;
}  // namespace MaterialIcon

}  // namespace draw_demo

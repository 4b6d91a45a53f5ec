/*
 * Runs resolvePdfToolCursor over a table of tool, extraction flag and pen style and compares the
 * shape that comes back. The marker, pen and ball-point rows follow the chosen style, the eraser,
 * pencil and no-tool rows get the arrow whatever the style, and the extraction row expects no
 * cursor at all.
 */
#include "utils/pdf_tool_cursor.h"

#include <gtest/gtest.h>

namespace {

struct CursorCase {
  const char* name;
  std::optional<DrawToolType> penType;
  bool extraction;
  PenCursorStyle style;
  std::optional<Qt::CursorShape> expected;  // none defers
};

class PdfToolCursorTest : public ::testing::TestWithParam<CursorCase> {};

TEST_P(PdfToolCursorTest, OnlyWritingPensShowThePenCursor) {
  const CursorCase& c = GetParam();
  const auto cursor = resolvePdfToolCursor(c.penType, c.extraction, c.style);
  // Presence is compared first and ends the test on a mismatch, so an empty expected value is not
  // dereferenced below.
  ASSERT_EQ(cursor.has_value(), c.expected.has_value());
  if (cursor) EXPECT_EQ(cursor->shape(), *c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Tools, PdfToolCursorTest,
    ::testing::Values(CursorCase{"markerCrosshair", DrawToolType::marker, false, PenCursorStyle::crosshair, Qt::CrossCursor},
                      CursorCase{"penPencil", DrawToolType::pen, false, PenCursorStyle::pencil, Qt::BitmapCursor},
                      CursorCase{"ballPointSystem", DrawToolType::ballPointPen, false, PenCursorStyle::system, Qt::ArrowCursor},
                      CursorCase{"eraserArrow", DrawToolType::eraser, false, PenCursorStyle::crosshair, Qt::ArrowCursor},
                      CursorCase{"pencilArrow", DrawToolType::pencil, false, PenCursorStyle::pencil, Qt::ArrowCursor},
                      CursorCase{"otherToolArrow", std::nullopt, false, PenCursorStyle::crosshair, Qt::ArrowCursor},
                      CursorCase{"extractionDefers", std::nullopt, true, PenCursorStyle::crosshair, std::nullopt}),
    [](const auto& info) { return info.param.name; });

}  // namespace

// Where the scroll thumbs sit and where dragging them scrolls to.
#include "folira/widgets/pdf_viewer_scroll_thumb.h"

#include "folira/widgets/support/viewer_harness.h"

#include <gtest/gtest.h>

namespace {

using Thumb = PdfViewerScrollThumb;
using viewer_test::Harness;

TEST(PdfViewerScrollThumbTest, VerticalThumbRunsFromTheTopToTheBottomOfTheViewAtEveryZoom) {
  Harness harness;
  // Without boundary margins the scroll range is exactly the document, so both ends can be
  // computed from its height.
  PdfViewerParams params{.pageMargin = 8, .boundaryMargin = QMarginsF()};
  ASSERT_TRUE(harness.openPages(viewer_test::samePages(10), params, QSize(800, 600)));
  Thumb thumb(harness.controller, Thumb::Orientation::right, QSizeF(40, 25), 2, harness.viewer.get());
  const QSizeF document = harness.controller->documentSize();
  for (const double zoom : {harness.controller->minScale(), 1.0, 2.0, 4.0}) {
    // The view's 600 pixels in document units: 300 at zoom 2, 150 at zoom 4.
    const double visibleHeight = 600 / zoom;
    harness.controller->setValue(PdfMatrix4Ext::fromZoomAndTranslation(zoom, QPointF(0, 0)));
    EXPECT_EQ(thumb.geometry().top(), 0) << zoom;
    // QRect::right() is left + width - 1, hence the extra 1 beside the 2-pixel gap to the view's
    // edge.
    EXPECT_EQ(thumb.geometry().right(), 800 - 2 - 1) << zoom;
    // The translation is in view pixels, so the document offset of the last screenful is
    // multiplied by the zoom.
    harness.controller->setValue(
        PdfMatrix4Ext::fromZoomAndTranslation(zoom, QPointF(0, -(document.height() - visibleHeight) * zoom)));
    EXPECT_NEAR(thumb.geometry().top() + thumb.height(), 600, 1) << zoom;
    EXPECT_TRUE(thumb.isVisible()) << zoom;
  }
}

TEST(PdfViewerScrollThumbTest, AFaceBuilderMakesTheFaceAnewWhenThePageChanges) {
  Harness harness;
  ASSERT_TRUE(harness.openPages(viewer_test::samePages(10), {.boundaryMargin = QMarginsF()}, QSize(800, 600)));
  std::vector<std::optional<int>> built;
  Thumb thumb(harness.controller, Thumb::Orientation::left, QSizeF(40, 25), 2, harness.viewer.get(),
              [&](QWidget* parent, QSizeF, std::optional<int> page, PdfViewerController&) {
                built.push_back(page);
                return new QWidget(parent);
              });
  // Setting the current matrix again leaves the page at 1, so one face must have been built by now
  // and no second one.
  harness.controller->setValue(harness.controller->value());
  EXPECT_EQ(built, (std::vector<std::optional<int>>{1}));
  harness.state()._goToPage(5, std::nullopt, 0);
  // Just the last face is looked at, so faces built for pages passed on the way do not matter.
  ASSERT_TRUE(tk::test::eventually([&] { return !built.empty() && built.back() == 5; }, "a face for page 5"));
  EXPECT_EQ(thumb.geometry().left(), 2);
}

TEST(PdfViewerScrollThumbTest, ThumbsHideWhenThereIsNothingToScroll) {
  struct Case {
    const char* name;
    Thumb::Orientation orientation;
    Thumb::View view;
    bool shown;
  };
  const QSizeF thumb(40, 25);
  // Each view lists the visible rectangle, the document size, the zoom and the margins. A thumb
  // needs both a range to scroll and a track to move on: 700 - 800 is negative and hides it, while
  // margins of 120 on both sides make the range 700 - 800 + 240 = 140 and show it. A 25-pixel view
  // leaves a 25-pixel thumb no track.
  const std::vector<Case> cases{
      {"document shorter than the view", Thumb::Orientation::right, {{0, 0, 800, 600}, {800, 500}, 1, {}}, false},
      {"view no taller than the thumb", Thumb::Orientation::left, {{0, 0, 800, 25}, {800, 5000}, 1, {}}, false},
      {"tall document", Thumb::Orientation::right, {{0, 0, 800, 600}, {800, 5000}, 1, {}}, true},
      {"narrow document with room in the margins", Thumb::Orientation::bottom,
       {{0, 0, 800, 600}, {700, 5000}, 1, {120, 0, 120, 0}}, true},
      {"narrow document without margins", Thumb::Orientation::top, {{0, 0, 800, 600}, {700, 5000}, 1, {}}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(Thumb::thumbPosition(c.orientation, c.view, thumb).has_value(), c.shown) << c.name;
}

TEST(PdfViewerScrollThumbTest, DraggingHorizontallyStopsAtTheEndButVerticallyAsksForMore) {
  const QSizeF thumb(80, 30);
  // Zoom 2: the view shows 400 x 300 of a 1000 x 2000 document.
  const Thumb::View view{{0, 0, 400, 300}, {1000, 2000}, 2, {100, 0, 60, 0}};
  const QTransform matrix = PdfMatrix4Ext::fromZoomAndTranslation(2, QPointF());
  // 400 document units at zoom 2 are 800 pixels, less the 80-pixel thumb: a track of 720.
  const double track = 400 * 2 - 80;
  // Start -100/2 = -50, range 1000 - 400 + 30 + 50 = 680.
  EXPECT_NEAR(Thumb::matrixForThumbAt(Thumb::Orientation::bottom, view, thumb, matrix, 0).dx(), 100, 1e-9);
  // Three times the track is held to its end: -50 + 680 = 630 document units, a translation of
  // -1260 pixels.
  EXPECT_NEAR(Thumb::matrixForThumbAt(Thumb::Orientation::bottom, view, thumb, matrix, track * 3).dx(),
              -(630) * 2, 1e-9);
  // The way back: a view that starts at 630 puts the thumb at the end of its track.
  EXPECT_NEAR(*Thumb::thumbPosition(Thumb::Orientation::bottom, {{630, 0, 400, 300}, {1000, 2000}, 2, {100, 0, 60, 0}},
                                    thumb),
              track, 1e-9);
  const double verticalTrack = 300 * 2 - 30;
  // Twice the track is not held back vertically: it gives twice the 1700-unit range, 3400 units or
  // -6800 pixels, beyond the document's end. The horizontal translation is passed through as it
  // was.
  const QTransform past =
      Thumb::matrixForThumbAt(Thumb::Orientation::right, view, QSizeF(40, 30), matrix, verticalTrack * 2);
  EXPECT_NEAR(past.dy(), -2 * (2000 - 300) * 2, 1e-9);
  EXPECT_EQ(past.dx(), matrix.dx());
}

}  // namespace

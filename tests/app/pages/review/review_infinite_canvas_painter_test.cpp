/*
 * Paints an infinite canvas into an in-memory image and judges the result by its pixels, then
 * checks when a painter asks to be painted again. Both painting tests build a matrix that puts
 * sceneOffset at a known pixel, so the places they sample follow from simple sums.
 */
#include "pages/review/review_infinite_canvas_painter.h"

#include "pages/review/review_document_page_painters.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

std::shared_ptr<ReviewDocumentPreview> gridPreview() {
  auto preview = std::make_shared<ReviewDocumentPreview>();
  preview->scene.backgroundStyle = InfiniteCanvasBackgroundStyle::squareGrid;
  return preview;
}

// The widest run of grid-coloured pixels along the middle row.
int widestGridRun(const QImage& image) {
  int widest = 0;
  int run = 0;
  // The row lies 7 pixels below the middle, because the matrix used here maps sceneOffset to the
  // middle row. A row that ran along a horizontal grid line would count as one long run and hide
  // the width of the vertical lines.
  const int y = image.height() / 2 + 7;
  for (int x = 0; x < image.width(); ++x) {
    const QColor c = image.pixelColor(x, y);
    const bool grid = std::abs(c.red() - 0xE5) < 6 && std::abs(c.green() - 0xEA) < 6 && std::abs(c.blue() - 0xF3) < 6;
    run = grid ? run + 1 : 0;
    widest = std::max(widest, run);
  }
  return widest;
}

TEST(ReviewInfiniteCanvasPainterTest, GridLinesStayOnePixelWideAtAnyZoom) {
  const auto preview = gridPreview();
  for (const double zoom : {0.5, 1.0, 5.0}) {
    QImage image(300, 200, QImage::Format_RGB32);
    QPainter canvas(&image);
    // Scene x sceneOffset + 10 lands on pixel 150 at each zoom, so sceneOffset itself falls at 150
    // - 10 * zoom: 145, 140 and 100.
    const QTransform matrix(zoom, 0, 0, zoom, 150 - zoom * (ReviewInfiniteCanvasPainter::sceneOffset + 10),
                            100 - zoom * ReviewInfiniteCanvasPainter::sceneOffset);
    ReviewInfiniteCanvasPainter({.preview = preview}).paint(canvas, image.size(), matrix);
    canvas.end();
    EXPECT_EQ(widestGridRun(image), 1) << zoom;
  }
}

TEST(ReviewInfiniteCanvasPainterTest, RepaintsOnlyWhenItsInputsChange) {
  const auto preview = gridPreview();
  const ReviewInfiniteCanvasPainter painter({.revision = 1, .preview = preview, .studySetDirectory = "/set"});
  EXPECT_FALSE(ReviewInfiniteCanvasPainter({.revision = 1, .preview = preview, .studySetDirectory = "/set"}).shouldRepaint(painter));
  EXPECT_TRUE(ReviewInfiniteCanvasPainter({.revision = 2, .preview = preview, .studySetDirectory = "/set"}).shouldRepaint(painter));
  // This preview has the same content as the first but is another object, and that alone must
  // cause a repaint.
  EXPECT_TRUE(ReviewInfiniteCanvasPainter({.revision = 1, .preview = gridPreview(), .studySetDirectory = "/set"}).shouldRepaint(painter));
  EXPECT_TRUE(ReviewInfiniteCanvasPainter({.revision = 1, .darkMode = true, .preview = preview, .studySetDirectory = "/set"})
                  .shouldRepaint(painter));
}

TEST(ReviewInfiniteCanvasPainterTest, OnACanvasOnlyRectangleExtractsAreHighlighted) {
  auto preview = std::make_shared<ReviewDocumentPreview>();
  preview->scene.backgroundStyle = InfiniteCanvasBackgroundStyle::pureWhite;
  ReviewDocumentExtractPreview text;
  text.type = EPickType::textExtract;
  text.color = 0xFFFF0000;
  text.displayStyle = EExtractDisplayStyle::fill;
  TextExtractData piece;
  piece.bounds = {QRectF(-40, -10, 30, 20)};
  piece.pageNumber = 7;
  text.textExtractData = {piece};
  ReviewDocumentExtractPreview rect;
  rect.type = EPickType::rectangleExtract;
  rect.color = 0xFF0000FF;
  rect.displayStyle = EExtractDisplayStyle::fill;
  rect.rectExtractData = {{{{9, {10, -10}, 30, 20}}, 9}};
  preview->scene.extracts = {text, rect};
  QImage image(200, 100, QImage::Format_RGB32);
  QPainter canvas(&image);
  const double s = ReviewInfiniteCanvasPainter::sceneOffset;
  // The translation puts sceneOffset at pixel (100, 50). The text piece then covers x 60 to 90 and
  // the rectangle x 110 to 140, so the samples at 75 and 125 are their centres. The image is not
  // filled beforehand, which means the white has to come from the painter.
  ReviewInfiniteCanvasPainter({.preview = preview}).paint(canvas, image.size(), QTransform(1, 0, 0, 1, 100 - s, 50 - s));
  canvas.end();
  const QColor underText = image.pixelColor(75, 50);
  const QColor underRect = image.pixelColor(125, 50);
  EXPECT_EQ(underText, QColor(Qt::white));
  EXPECT_GT(underRect.blue(), underRect.red() + 20);
}

}  // namespace

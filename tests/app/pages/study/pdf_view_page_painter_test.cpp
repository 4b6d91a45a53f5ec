#include "pages/study/pdf_view_page_painter.h"

#include "../../../../tools/pdf_view_scene.h"
#include "support/stub_document_layer_controller.h"
#include "pages/study/canvas_picture_info.h"
#include "pages/study/canvas_text_info.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// One layer named "layer", shown or hidden.
class OneLayer : public StubDocumentLayerController {
 public:
  std::vector<DocumentLayer> getLayersForPaint(const QString&) const override {
    return {DocumentLayer{.id = "layer", .sortIndex = 0, .isVisible = visible, .isLocked = false}};
  }
  void setVisible(bool shown) {
    visible = shown;
    layerRevision.set(layerRevision.value() + 1);
  }
  bool visible = true;
};

class PenTool : public ToolBase {
 public:
  PageToolKind kind() const override { return PageToolKind::pen; }
};

class PdfViewPagePainterTest : public ::testing::Test {
 protected:
  PdfViewPagePainterTest() { pdf_view_scene::wait(scene.strokes->getDocumentDrawPathAsync(scene.filePathName)); }

  QStringList kindsOnPage1() {
    QStringList kinds;
    for (const auto& object : painter.pageDrawObjects(1)) {
      if (dynamic_cast<const CanvasPictureInfo*>(object.get())) kinds << "picture";
      else if (dynamic_cast<const CanvasTextInfo*>(object.get())) kinds << "text";
      else kinds << "stroke";
    }
    kinds.removeDuplicates();
    return kinds;
  }

  pdf_view_scene::Scene scene{{.strokes = 5}};
  std::shared_ptr<OneLayer> layers = std::make_shared<OneLayer>();
  PdfViewPagePainter painter{scene.filePathName, scene.folder,
                             {scene.objects, scene.strokes, scene.tools, layers, scene.tapes}, [] {}};
};

TEST_F(PdfViewPagePainterTest, ASnapshotHoldsObjectsThenStrokesAndNoStrokesWhileThePenOwnsThem) {
  EXPECT_EQ(kindsOnPage1(), (QStringList{"text", "picture", "stroke"}));
  EXPECT_EQ(painter.pageDrawObjects(1).size(), 7u);
  scene.tools->setNewTool(std::make_shared<PenTool>());
  EXPECT_EQ(kindsOnPage1(), (QStringList{"text", "picture"}));
}

TEST_F(PdfViewPagePainterTest, AHiddenLayerHidesItsContentUntilItIsShownAgain) {
  layers->setVisible(false);
  EXPECT_TRUE(painter.pageDrawObjects(1).empty());
  layers->setVisible(true);
  EXPECT_EQ(painter.pageDrawObjects(1).size(), 7u);
}

TEST_F(PdfViewPagePainterTest, AHiddenObjectLeavesTheSnapshot) {
  scene.objects->replaceUnVisible({scene.objects->getDrawInfoEx(scene.filePathName, "picture-0")});
  EXPECT_EQ(kindsOnPage1(), (QStringList{"text", "stroke"}));
}

TEST_F(PdfViewPagePainterTest, APicturePathThatLeavesTheStudySetNamesNoFile) {
  for (const char* stored : {"../outside.png", "/etc/passwd", "pictures/../../x.png"}) {
    SCOPED_TRACE(stored);
    const QString id = QString::fromLatin1(stored);
    pdf_view_scene::wait(scene.objects->addDrawInfoAsync(TextOrPictureInfo::fromData(
        {.id = id, .studySetId = scene.studySet.id, .filePathName = scene.filePathName, .layerId = "layer",
         .pageNumber = 1, .type = EDrawType::picture, .data = id, .width = 10, .height = 10})));
    int found = 0;
    for (const auto& object : painter.pageDrawObjects(1))
      if (const auto* picture = dynamic_cast<const CanvasPictureInfo*>(object.get()); picture && picture->id() == id) {
        ++found;
        EXPECT_TRUE(picture->fields.imagePath.isEmpty());
      }
    EXPECT_EQ(found, 1);
  }
}

TEST(PdfViewPagePainterBoundsTest, BoundsCoverTheRotatedBoxAndTheInkReach) {
  const CanvasPictureInfo turned({.size = {40, 20}, .center = {100, 50}, .radian = M_PI / 2});
  const QRectF box = PdfViewPagePainter::pageObjectBounds(turned);
  EXPECT_NEAR(box.width(), 22, 1e-9);
  EXPECT_NEAR(box.height(), 42, 1e-9);
  EXPECT_NEAR(box.center().x(), 100, 1e-9);
  EXPECT_EQ(PdfViewPagePainter::pageObjectBounds(DrawPathInfo({})), QRectF()) << "a stroke without points";
  const DrawPathInfo stroke({.points = StrokePointList::make({{0, 0, 2}, {10, 0, 1}}), .offset = {5, 5}, .width = 1});
  EXPECT_EQ(PdfViewPagePainter::pageObjectBounds(stroke), QRectF(QPointF(2, 2), QPointF(18, 8)))
      << "grown by width × largest pressure + 1";
}

TEST(PdfViewPagePainterNightTest, NightModeInvertsInkButNotPictures) {
  QImage image(40, 20, QImage::Format_ARGB32_Premultiplied);
  const QColor ink = QColor::fromRgba(0xFF1A237E);
  const auto strokeAt = [&](double y) {
    return std::make_shared<DrawPathInfo>(DrawPathInfo::Fields{
        .color = ink, .points = StrokePointList::make({{2, y, 1}, {38, y, 1}}), .width = 6});
  };
  const auto paintedLightness = [&](bool invert) {
    image.fill(Qt::gray);
    QPainter canvas(&image);
    PdfViewPagePainter::Frame frame;
    frame.invertCanvasColors = invert;
    PdfViewPagePainter painter("doc", "", {}, [] {});
    painter.paintObjectList(canvas, {strokeAt(10)}, frame);
    canvas.end();
    return image.pixelColor(20, 10).lightness();
  };
  EXPECT_LT(paintedLightness(false), 80);
  EXPECT_GT(paintedLightness(true), 170);
}

}  // namespace

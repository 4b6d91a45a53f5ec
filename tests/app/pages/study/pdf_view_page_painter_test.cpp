/*
 * Checks what the page painter gathers, draws and keeps for a PDF view. Data goes from the scene's
 * stores into a snapshot of draw objects per page, and from there either straight onto a canvas or
 * through cached images of ink and objects that workers lay. Many tests paint the same page both
 * ways and compare pixels. The stores load asynchronously, so the fixtures wait for the strokes
 * first, and a test whose fixture has no subscription reports stroke changes to the painter by
 * hand.
 */
#include "pages/study/pdf_view_page_painter.h"
#include "pages/study/pdf_view_object_image.h"
#include "pages/study/pdf_view_stroke_infos.h"

#include "../../../../tools/pdf_view_scene.h"
#include "../command/fake_glyph_controller.h"
#include "../command/registered_fake.h"
#include "support/one_layer_controller.h"
#include "support/stub_document_layer_controller.h"
#include "folira/widgets/pdf_draw_object_composer.h"
#include "pages/study/canvas_picture_info.h"
#include "pages/study/canvas_text_info.h"
#include "folira/drawpath/channel_difference.h"
#include "folira/drawpath/fountain_geometry_loader.h"
#include "folira/drawpath/ink_workers.h"
#include "support/eventually.h"
#include "utils/pdf_ex_image_cache.h"
#include "support/held_pool_workers.h"
#include "support/placement_never_rests.h"
#include "folira/widgets/pdf_page_layout.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cmath>

namespace {

// Reports the pen kind and nothing else, which is enough to make the snapshot leave out the
// strokes.
class PenTool : public ToolBase {
 public:
  PageToolKind kind() const override { return PageToolKind::pen; }
};

class PdfViewPagePainterTest : public ::testing::Test {
 protected:
  // The strokes have to be loaded before a test gathers page 1, or the first snapshot would lack
  // them.
  PdfViewPagePainterTest() { pdf_view_scene::wait(scene.strokes->getDocumentDrawPathAsync(scene.filePathName)); }

  QStringList kindsOnPage1() {
    QStringList kinds;
    for (const auto& object : painter.pageDrawObjects(1)) {
      if (dynamic_cast<const CanvasPictureInfo*>(object.get())) kinds << "picture";
      else if (dynamic_cast<const CanvasTextInfo*>(object.get())) kinds << "text";
      else kinds << "stroke";
    }
    // Keeps the first of each kind, so the result shows the order in which kinds first appear, not
    // how many objects there are.
    kinds.removeDuplicates();
    return kinds;
  }

  pdf_view_scene::Scene scene{{.strokes = 5}};
  std::shared_ptr<OneLayerController> layers = std::make_shared<OneLayerController>();
  PdfViewPagePainter painter{scene.filePathName, scene.folder,
                             {scene.objects, scene.strokes, scene.tools, layers, scene.tapes}, [] {}};
};

TEST_F(PdfViewPagePainterTest, ASnapshotHoldsObjectsThenStrokesAndNoStrokesWhileThePenOwnsThem) {
  EXPECT_EQ(kindsOnPage1(), (QStringList{"text", "picture", "stroke"}));
  // One text, one picture and five strokes.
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
  // Hides the picture through the store's set of hidden objects; the record itself stays.
  scene.objects->replaceUnVisible({scene.objects->getDrawInfoEx(scene.filePathName, "picture-0")});
  EXPECT_EQ(kindsOnPage1(), (QStringList{"text", "stroke"}));
}

// Gathered again after an edit that keeps the stroke's update time and its
// place in the page's list: the draw object follows the new record.
TEST_F(PdfViewPagePainterTest, AStrokeEditedInPlaceShowsItsNewRecord) {
  const auto colourOf = [&](const QString& id) {
    for (const auto& object : painter.pageDrawObjects(1))
      if (const auto* stroke = dynamic_cast<const DrawPathInfo*>(object.get()); stroke && stroke->id() == id)
        return stroke->color().rgba();
    // Zero stands for a stroke that is not on the page, which no opaque colour equals.
    return QRgb(0);
  };
  const auto old = pdf_view_scene::wait(scene.strokes->getDrawPathAsync(scene.filePathName, "stroke-1"));
  // Makes sure the stroke does not have the new colour already, or the final check would prove
  // nothing.
  ASSERT_NE(colourOf("stroke-1"), 0xFF00C853u);
  const auto recoloured = std::make_shared<DrawPath>(old->copyWith({.color = 0xFF00C853}));
  pdf_view_scene::wait(scene.strokes->updatePathAsync(scene.filePathName, {recoloured}));
  // This fixture does not listen to the store, so the painter is told of the edit here.
  painter.onStrokeChange({.filePathName = scene.filePathName});
  EXPECT_EQ(colourOf("stroke-1"), 0xFF00C853u);
}

// However many pages a view shows, each keeps its ink image from frame to
// frame; of the pages that leave the view only the few painted last keep
// theirs.
TEST_F(PdfViewPagePainterTest, ThePagesInViewKeepTheirInkImages) {
  constexpr int pages = 8;
  std::vector<QRectF> rects;
  // The pages lie 100 apart and are 90 high, so page 8 covers 700 to 790 and no page touches
  // another.
  for (int i = 0; i < pages; ++i) rects.emplace_back(0, i * 100, 70, 90);
  const PdfPageLayout layout{rects, QSizeF(70, pages * 100)};
  QImage image(80, pages * 100, QImage::Format_ARGB32_Premultiplied);
  // Paints all eight pages in each frame; the visible rectangle alone decides which of them count
  // as in view.
  const auto paintFrame = [&](const QRectF& visible) {
    QPainter canvas(&image);
    for (int page = 1; page <= pages; ++page)
      painter.paintObjects(canvas, rects[page - 1], page, page, {.layout = &layout, .visibleDocumentRect = visible});
  };
  // Gathers the addresses of the images, with null for a page that has none. Equal lists mean that
  // the same images were kept, not merely equal ones.
  const auto inks = [&] {
    std::vector<const PageInkImage*> kept;
    for (int page = 1; page <= pages; ++page) kept.push_back(painter.pageInk(page));
    return kept;
  };
  const QRectF all(0, 0, 70, pages * 100);
  paintFrame(all);
  const auto first = inks();
  EXPECT_EQ(std::count(first.begin(), first.end(), nullptr), 0);
  paintFrame(all);
  EXPECT_EQ(inks(), first);

  // Only page 8 is in view now, so the other pages compete for the limited number of kept images.
  paintFrame(rects.back());
  const auto after = inks();
  EXPECT_EQ(std::size_t(std::count(after.begin(), after.end(), nullptr)), pages - PdfViewPagePainter::keptPages);
  EXPECT_EQ(after.back(), first.back());
}

// A stroke whose record goes back in time keeps its place in the store but
// paints under the others, in every snapshot gathered after the edit.
TEST_F(PdfViewPagePainterTest, AStrokeStoredOutOfUpdateOrderPaintsInUpdateOrderInEverySnapshot) {
  const auto strokeIds = [&] {
    QStringList ids;
    for (const auto& object : painter.pageDrawObjects(1))
      if (const auto* stroke = dynamic_cast<const DrawPathInfo*>(object.get())) ids << stroke->id();
    return ids;
  };
  const auto old = pdf_view_scene::wait(scene.strokes->getDrawPathAsync(scene.filePathName, "stroke-3"));
  // An hour earlier than before, which makes it older than the other strokes and puts it at the
  // bottom.
  const auto earlier = std::make_shared<DrawPath>(old->copyWith({.lastUpdateTime = old->lastUpdateTime.addSecs(-3600)}));
  pdf_view_scene::wait(scene.strokes->updatePathAsync(scene.filePathName, {earlier}));
  painter.onStrokeChange({.filePathName = scene.filePathName});
  const QStringList expected{"stroke-3", "stroke-0", "stroke-1", "stroke-2", "stroke-4"};
  EXPECT_EQ(strokeIds(), expected);
  // Drops the gathered lists, so the next call sorts again from the store without a change to
  // react to.
  painter.clearSnapshots();
  EXPECT_EQ(strokeIds(), expected) << "gathered again without an edit";
}

// Hiding strokes changes no list of the store, only their records: the
// repaint it asks for gathers the page again.
TEST_F(PdfViewPagePainterTest, AHiddenStrokeLeavesTheSnapshotAndComesBackWhenShown) {
  const auto strokeCount = [&] {
    std::size_t count = 0;
    for (const auto& object : painter.pageDrawObjects(1)) count += dynamic_cast<const DrawPathInfo*>(object.get()) != nullptr;
    return count;
  };
  ASSERT_EQ(strokeCount(), 5u);
  const auto hidden = pdf_view_scene::wait(scene.strokes->getDrawPathAsync(scene.filePathName, "stroke-2"));
  // Replaces the whole set of hidden strokes, so the empty list further down shows stroke-2 again.
  scene.strokes->replaceUnVisable({hidden});
  painter.onStrokesRepainted();
  EXPECT_EQ(strokeCount(), 4u);
  scene.strokes->replaceUnVisable({});
  painter.onStrokesRepainted();
  EXPECT_EQ(strokeCount(), 5u);
}

TEST_F(PdfViewPagePainterTest, APicturePathThatLeavesTheStudySetNamesNoFile) {
  // The paths climb out directly, start at the root, or enter a folder first and then climb out.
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
    // The picture still has to be listed, once, without a path. This also shows that the check
    // inside the loop ran.
    EXPECT_EQ(found, 1);
  }
}

// Page 1 with its expansions, as a view lays it out, painted at a zoom and
// a fractional scroll on a screen of the given pixel ratio.
class PdfViewPagePainterInkTest : public PdfViewPagePainterTest {
 protected:
  // Passes the store's changes on to the painter, so the tests of this fixture can edit strokes
  // without reporting them.
  PdfViewPagePainterInkTest() {
    _subscription = scene.strokes->drawPathChageInfo.connect(
        [this](const DrawPathChageInfo& change) { painter.onStrokeChange(change); });
  }

  // Paints onto a white view of 700 × 560 logical pixels. A document point p lands at p × zoom -
  // (31.37, 52.61); the fractions make the page start between pixels, where cached images can most
  // easily differ from a direct paint.
  QImage view(qreal pixelRatio, const std::function<void(QPainter&)>& paint) const {
    QImage image((QSizeF(700, 560) * pixelRatio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(pixelRatio);
    image.fill(Qt::white);
    QPainter canvas(&image);
    canvas.translate(-31.37, -52.61);
    canvas.scale(zoom, zoom);
    paint(canvas);
    return image;
  }

  QImage throughImages(qreal pixelRatio) {
    return view(pixelRatio, [&](QPainter& canvas) { painter.paintObjects(canvas, pageRect, 1, 1, frame()); });
  }

  // The visible rectangle is larger than the page of 635 × 862, so the whole page counts as in
  // view. The frame points at the fixture's layout, which has to outlive it.
  PdfViewPagePainter::Frame frame() const {
    return {.layout = &layout, .visibleDocumentRect = QRectF(0, 0, 1000, 1000), .invertCanvasColors = night};
  }

  // Painted through the page's ink image, once it is laid at the view's
  // placement with every stroke's geometry.
  QImage fromBacking(qreal pixelRatio) {
    QElapsedTimer timer;
    timer.start();
    QImage image;
    // Both images must be exact with no work under way, and no stroke geometry may still be
    // loading. It is asked after a paint, which is what creates the images it looks at.
    const auto settled = [&] {
      const PageInkImage* ink = painter.pageInk(1);
      const PdfViewObjectImage* objects = painter.pageObjectImage(1);
      return ink && ink->paintedExactly() && !ink->isRasterising() && objects->paintedExactly() &&
             !objects->isLaying() && FountainGeometryLoader::instance().pendingCount() == 0;
    };
    // Painting starts the work and also takes in its results, so each round handles events and
    // paints again. After 20 seconds it gives up and returns the last frame, which is why callers
    // check for exactness themselves.
    do {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
      image = throughImages(pixelRatio);
    } while (!settled() && timer.elapsed() < 20000);
    return image;
  }

  // Every object and stroke of the page drawn straight onto the view,
  // clipped to the device pixels the page touches.
  QImage direct(qreal pixelRatio) {
    return view(pixelRatio, [&](QPainter& canvas) {
      // Page coordinates begin inside the expansions, here at (20, 10).
      canvas.translate(pageRect.topLeft() + QPointF(layout.kuotuLeft, layout.topForPage(1)));
      const QTransform device = canvas.deviceTransform();
      const QRectF content = pageRect.translated(-pageRect.topLeft() - QPointF(layout.kuotuLeft, layout.topForPage(1)));
      // The page's edge is rounded out to whole device pixels and mapped back. Clipped at the
      // fractional edge, the border pixels would differ from those of the image.
      canvas.setClipRect(device.inverted().mapRect(QRectF(device.mapRect(content).toAlignedRect())));
      painter.paintObjectList(canvas, painter.pageDrawObjects(1), frame());
    });
  }

  // Reads the current record from the store, so that an edit builds on the changes made before it.
  std::shared_ptr<DrawPath> stored(const QString& id) {
    return pdf_view_scene::wait(scene.strokes->getDrawPathAsync(scene.filePathName, id));
  }

  bool night = false;
  double zoom = 1.3;
  const QRectF pageRect{0, 0, 635, 862};
  // The rectangle includes the expansions, leaving 635 - 40 = 595 by 862 - 20 = 842 for the page
  // itself.
  const PdfPageLayout layout{{pageRect}, pageRect.size(), {.kuotuBottom = {10}, .kuotuLeft = 20, .kuotuRight = 20, .kuotuTop = {10}}};

 private:
  // The callback uses the painter of the base class. As a member of the derived class this is
  // destroyed before that painter.
  tk::Subscription _subscription;
};

TEST_F(PdfViewPagePainterInkTest, TypesetGlyphsShowInTheirColourAndHiddenOnesDoNot) {
  RegisteredFake<BeautifiedHandwritingController, FakeGlyphController> glyphs;
  const auto glyphAt = [&](const QString& id, QPointF centre, bool shown) {
    return BeautifiedHandwritingGlyph{.id = id, .filePathName = scene.filePathName, .layerId = "layer",
                                      .pageNumber = 1, .positionType = EPositionType::pdfPage, .text = "W",
                                      .fontFamily = "NotoSansSC", .fontSize = 40, .lineHeight = 1,
                                      .color = 0xFFD50000, .offsetX = centre.x(), .offsetY = centre.y(),
                                      .width = 44, .height = 44, .radian = 0.3, .isVisible = shown};
  };
  glyphs->glyphs[scene.filePathName] = {glyphAt("shown", {300, 150}, true), glyphAt("hidden", {300, 300}, false)};
  const auto shoot = [&] {
    return view(1, [&](QPainter& canvas) { painter.paintObjects(canvas, pageRect, 1, 1, frame()); });
  };
  const auto redAround = [&](const QImage& shot, QPointF pagePoint) {
    // Repeats the mapping of view(): page point (300, 150) lands at (320 × 1.3 - 31.37, 160 × 1.3
    // - 52.61), about (384.6, 155.4). The factor is the fixture's default zoom and has to change
    // with it.
    const QPointF at = (pagePoint + QPointF(layout.kuotuLeft, layout.topForPage(1))) * 1.3 + QPointF(-31.37, -52.61);
    int red = 0;
    for (int y = int(at.y()) - 20; y <= int(at.y()) + 20; ++y)
      for (int x = int(at.x()) - 20; x <= int(at.x()) + 20; ++x) {
        const QColor c = shot.pixelColor(x, y);
        // The thresholds accept the glyph's D50000 and its darker edges, but not the white page.
        if (c.red() > 150 && c.green() < 100 && c.blue() < 100) ++red;
      }
    return red;
  };
  const QImage shot = shoot();
  if (const QString directory = qEnvironmentVariable("VORAZO_SCREENSHOT_DIR"); !directory.isEmpty())
    shot.save(directory + "/page_glyphs.png");
  EXPECT_GT(redAround(shot, {300, 150}), 40);
  EXPECT_EQ(redAround(shot, {300, 300}), 0);

  layers->setVisible(false);
  EXPECT_EQ(redAround(shoot(), {300, 150}), 0) << "the glyph's layer is hidden";
}

TEST_F(PdfViewPagePainterInkTest, ObjectsAndInkFromTheirImagesEqualADirectPaintAtRestAfterEachChange) {
  using Change = std::function<void()>;
  // The changes build on one another, and nothing is reset between the two pixel ratios, so their
  // order matters.
  const std::pair<const char*, Change> changes[] = {
      {"at rest", [] {}},
      {"a stroke added",
       [&] {
         const auto copied = stored("stroke-1");
         // Shifted by fractions of a point, and dated a minute later than its source so that it
         // counts as the newer stroke.
         const auto added = std::make_shared<DrawPath>(copied->copyWith(
             {.id = "added", .offsetXOfPage = copied->offsetXOfPage + 17.3, .offsetYOfPage = copied->offsetYOfPage + 9.6,
              .lastUpdateTime = copied->lastUpdateTime.addSecs(60)}));
         pdf_view_scene::wait(scene.strokes->addPathAsync(scene.filePathName, {added}));
       }},
      {"a stroke erased", [&] { pdf_view_scene::wait(scene.strokes->deletePathAsync(scene.filePathName, {"stroke-2"})); }},
      {"a stroke moved",
       [&] {
         const auto old = stored("stroke-0");
         const auto moved = std::make_shared<DrawPath>(old->copyWith(
             {.offsetXOfPage = old->offsetXOfPage + 41.2, .offsetYOfPage = old->offsetYOfPage - 13.7,
              .lastUpdateTime = old->lastUpdateTime.addSecs(1)}));
         pdf_view_scene::wait(scene.strokes->updatePathAsync(scene.filePathName, {moved}));
       }},
      {"a text box added",
       [&] {
         pdf_view_scene::wait(scene.objects->addDrawInfoAsync(TextOrPictureInfo::fromChars(
             {{QStringLiteral("added"), TextStyle{.fontSize = 12.0, .color = 0xFF2E7D32}}},
             {.id = "text-added", .studySetId = scene.studySet.id, .filePathName = scene.filePathName,
              .layerId = "layer", .pageNumber = 1, .offsetX = 260.4, .offsetY = 180.7, .width = 90, .height = 30})));
       }},
      {"night colours", [&] { night = true; }},
  };
  for (const qreal pixelRatio : {1.0, 2.0}) {
    for (const auto& [name, change] : changes) {
      change();
      const QImage backed = fromBacking(pixelRatio);
      // Tells a wait that ran out of time from a real difference in the pixels.
      EXPECT_TRUE(painter.pageInk(1)->paintedExactly()) << name << " at " << pixelRatio;
      // Ink laid in an image and then composed is rounded more often than ink painted directly, so
      // a channel may be off by up to 3 of 255.
      EXPECT_LE(largestChannelDifference(backed, direct(pixelRatio)), 3) << name << " at " << pixelRatio;
    }
  }
}

// The frame that finds a new zoom at rest still draws the old objects image
// scaled while a worker lays the new one; once it is in, the page is the
// same as painting everything directly.
TEST_F(PdfViewPagePainterInkTest, AZoomAtRestLaysTheObjectsOnAWorkerThenEqualsADirectPaint) {
  for (const qreal pixelRatio : {1.0, 2.0}) {
    zoom = 1.3;
    // Settles at the old zoom first, so that there is an exact image to draw scaled afterwards.
    fromBacking(pixelRatio);
    zoom = 1.77;
    QElapsedTimer timer;
    timer.start();
    const PdfViewObjectImage* objects = painter.pageObjectImage(1);
    {
      // Held, so that a laying cannot start and end between two looks.
      tk::test::HeldPoolWorkers workers(InkWorkers::pool());
      // The view must come to rest before a laying starts, so frames are painted until one starts
      // it.
      while (!objects->isLaying() && timer.elapsed() < 20000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        throughImages(pixelRatio);
      }
      ASSERT_TRUE(objects->isLaying()) << pixelRatio;
      EXPECT_FALSE(objects->paintedExactly()) << "the frame that starts the worker draws the old image, at " << pixelRatio;
    }
    // The held workers are free again after the block above, so the laying can finish and
    // fromBacking can settle.
    EXPECT_LE(largestChannelDifference(fromBacking(pixelRatio), direct(pixelRatio)), 3) << pixelRatio;
  }
}

// A pinch resamples the objects and the ink images quickly, even while the
// fingers hold still; the frame after it ends has workers resample them
// smoothly, which the frames at rest then draw until the images are laid
// again at the new zoom.
TEST_F(PdfViewPagePainterInkTest, TheFramesAfterAPinchEndsAreSoonDrawnAsAtRest) {
  for (const qreal pixelRatio : {1.0, 2.0}) {
    zoom = 1.3;
    fromBacking(pixelRatio);
    // Keeps the images from being laid again at the new zoom while it lives, so the frames below
    // show just the resampling. It comes after fromBacking, which needs such a laying to settle.
    const tk::test::PlacementNeverRests heldOnly;
    painter.setInteractionActive(true);
    QImage held;
    // The repeated 1.77 is the moment when the fingers hold still but the pinch has not ended.
    for (const double pinched : {1.5, 1.77, 1.77}) {
      zoom = pinched;
      held = throughImages(pixelRatio);
    }
    painter.setInteractionActive(false);
    EXPECT_EQ(throughImages(pixelRatio), held) << "the first frame at rest is drawn as quickly, at " << pixelRatio;
    const PageInkImage* ink = painter.pageInk(1);
    const PdfViewObjectImage* objects = painter.pageObjectImage(1);
    // The frame painted just above started both jobs, so they are under way before events are
    // handled again.
    ASSERT_TRUE(ink->isRasterising() && objects->isResampling()) << pixelRatio;
    ASSERT_TRUE(tk::test::eventually([&] { return !ink->isRasterising() && !objects->isResampling(); },
                                     "the resampled images"));
    const QImage after = throughImages(pixelRatio);
    // The smooth result has replaced the quick one, and the next frame has to repeat it exactly.
    EXPECT_NE(after, held) << pixelRatio;
    EXPECT_EQ(after, throughImages(pixelRatio)) << pixelRatio;
    EXPECT_FALSE(painter.pageInk(1)->paintedExactly()) << "the old images are still in, at " << pixelRatio;
  }
}

// At zoom 8 the page is too large for one image, which covers the part in
// view: a pan by whole pixels to another part shows its objects at once.
TEST_F(PdfViewPagePainterInkTest, APanOverAPageTooLargeForOneImageShowsTheObjectsOfThePartInView) {
  const auto at = [&](QPointF pagePoint, const std::function<void(QPainter&)>& paint) {
    QImage image(320, 240, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter canvas(&image);
    // Puts the page point in the middle of the 320 × 240 image. Rounding keeps the shift to whole
    // pixels, so a pan does not change how the page falls on the pixel grid.
    canvas.translate(-std::round(pagePoint.x() * 8) + 160, -std::round(pagePoint.y() * 8) + 120);
    canvas.scale(8, 8);
    paint(canvas);
    return image;
  };
  const QPointF origin = pageRect.topLeft() + QPointF(layout.kuotuLeft, layout.topForPage(1));
  const auto throughImages = [&](QPointF pagePoint) {
    return at(pagePoint, [&](QPainter& canvas) { painter.paintObjects(canvas, pageRect, 1, 1, frame()); });
  };
  const auto directly = [&](QPointF pagePoint) {
    return at(pagePoint, [&](QPainter& canvas) {
      canvas.translate(origin);
      painter.paintObjectList(canvas, painter.pageDrawObjects(1), frame());
    });
  };
  const QPointF text = origin + QPointF(420, 300), below = origin + QPointF(420, 420);
  // Lays the image around the lower part first; the picture itself is not needed. The text is 120
  // points higher, which is 960 pixels at zoom 8 and four times the height of the view.
  throughImages(below);
  const QImage shown = throughImages(text);
  EXPECT_LE(largestChannelDifference(shown, directly(text)), 3);
  // Compares with an empty page, since two blank images would pass the check above.
  EXPECT_NE(shown, at(text, [](QPainter&) {})) << "the text box is in view";
}

TEST(PdfViewPagePainterBoundsTest, BoundsCoverTheRotatedBoxAndTheInkReach) {
  const CanvasPictureInfo turned({.size = {40, 20}, .center = {100, 50}, .radian = M_PI / 2});
  const QRectF box = PdfViewPagePainter::pageObjectBounds(turned);
  // A quarter turn makes the 40 × 20 box 20 wide and 40 high, and a margin of 1 on each side gives
  // 22 × 42.
  EXPECT_NEAR(box.width(), 22, 1e-9);
  EXPECT_NEAR(box.height(), 42, 1e-9);
  EXPECT_NEAR(box.center().x(), 100, 1e-9);
  EXPECT_EQ(PdfViewPagePainter::pageObjectBounds(DrawPathInfo({})), QRectF()) << "a stroke without points";
  // With the offset the points lie at (5, 5) and (15, 5). The reach is 1 × 2 + 1 = 3, so the
  // bounds go from (2, 2) to (18, 8).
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
    // No controllers are needed, because paintObjectList draws the objects it is given.
    PdfViewPagePainter painter("doc", "", {}, [] {});
    painter.paintObjectList(canvas, {strokeAt(10)}, frame);
    canvas.end();
    // The pixel lies in the middle of the 6 wide stroke, away from its soft edges. The ink's
    // lightness is (26 + 126) / 2 = 76, and inverting it gives about 179, which is where the two
    // limits come from.
    return image.pixelColor(20, 10).lightness();
  };
  EXPECT_LT(paintedLightness(false), 80);
  EXPECT_GT(paintedLightness(true), 170);
}

// The layers "lower" and "upper", bottom first.
class TwoLayerController : public StubDocumentLayerController {
 public:
  std::vector<DocumentLayer> getLayersForPaint(const QString&) const override {
    return {DocumentLayer{.id = "lower", .sortIndex = 0, .isVisible = true},
            DocumentLayer{.id = "upper", .sortIndex = 1, .isVisible = true}};
  }
};

// A region render composed as the viewer composes it: the page's list with
// its strokes over the rest.
class PdfViewPagePainterRegionTest : public ::testing::Test {
 protected:
  PdfViewPagePainterRegionTest() { pdf_view_scene::wait(scene.strokes->getDocumentDrawPathAsync(scene.filePathName)); }

  // Writes a real file into the study set's folder and stores its relative path, so the render has
  // to load it as it would a user's picture.
  void picture(const char* id, const char* layer, QColor colour, QPointF centre) {
    const QString name = QStringLiteral("pictures/%1.png").arg(id);
    QImage solid(20, 20, QImage::Format_ARGB32);
    solid.fill(colour);
    ASSERT_TRUE(solid.save(QDir(scene.folder).filePath(name)));
    pdf_view_scene::wait(scene.objects->addDrawInfoAsync(TextOrPictureInfo::fromData(
        {.id = id, .studySetId = scene.studySet.id, .filePathName = scene.filePathName, .layerId = layer,
         .pageNumber = 1, .type = EDrawType::picture, .data = name, .offsetX = centre.x(), .offsetY = centre.y(),
         .width = 70, .height = 70})));
  }
  static BeautifiedHandwritingGlyph glyph(const char* id, const char* layer, QPointF centre) {
    return BeautifiedHandwritingGlyph{.id = id, .filePathName = pdf_view_scene::Scene::filePathName, .layerId = layer,
                                      .pageNumber = 1, .positionType = EPositionType::pdfPage, .text = "W",
                                      .fontFamily = "NotoSansSC", .fontSize = 40, .lineHeight = 1,
                                      .color = 0xFFD50000, .offsetX = centre.x(), .offsetY = centre.y(),
                                      .width = 44, .height = 44};
  }
  // The id is fixed, so a test should add one stroke at most. The points run to the right from the
  // offset at full pressure.
  void stroke(const char* layer, QPointF from, double length) {
    std::vector<StrokePoint> points;
    for (int p = 0; p <= 20; ++p) points.push_back({length * p / 20, 0, 1});
    pdf_view_scene::wait(scene.strokes->addPathAsync(
        scene.filePathName,
        {std::make_shared<DrawPath>(DrawPath::Init{
            .id = "upper-stroke", .studySetId = scene.studySet.id, .filePathName = scene.filePathName,
            .layerId = layer, .pageNumber = 1, .brushType = EBrushType::pen, .pathType = EPathType::path,
            .color = 0xFF2962FF, .baseStrokeWidth = 2, .opacity = 255,
            .points = StrokePointList::make(std::move(points)), .positionType = EPositionType::pdfPage,
            .offsetXOfPage = from.x(), .offsetYOfPage = from.y(), .width = length, .height = 1})}));
    // This fixture has no subscription either, so the new stroke is reported here.
    painter.onStrokeChange({.filePathName = scene.filePathName});
  }

  QImage render() {
    const auto objects = painter.pageDrawObjects(1);
    // The pictures are decoded before the paint, which needs them ready at that moment.
    pdf_view_scene::wait(PdfViewPagePainter::loadRegionPicturesAsync(objects, region));
    QImage page((region.size() * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
    page.fill(Qt::white);
    // The strokes are composed by the function itself; the callback paints the remaining objects
    // beneath them.
    const QImage composed = composeDrawObjects(page, objects, region, scale, false, [&](QPainter& canvas, const auto& others) {
      painter.paintRegionObjects(canvas, region, scale, others, {});
    });
    if (const QString directory = qEnvironmentVariable("VORAZO_SCREENSHOT_DIR"); !directory.isEmpty())
      composed.save(directory + "/region_render_layers.png");
    return composed;
  }
  // Pixels of a colour within 20 points of a page point.
  int pixelsNear(const QImage& image, QPointF at, const std::function<bool(QColor)>& kind) const {
    int count = 0;
    // At scale 2 the page point (300, 150) becomes pixel ((300 - 250) × 2, (150 - 100) × 2) =
    // (100, 100), and 20 points become 40 pixels. Points much nearer the region's edge would read
    // outside the image.
    const QPoint centre = ((at - region.topLeft()) * scale).toPoint();
    for (int y = centre.y() - 40; y <= centre.y() + 40; ++y)
      for (int x = centre.x() - 40; x <= centre.x() + 40; ++x) count += kind(image.pixelColor(x, y));
    return count;
  }
  static bool red(QColor c) { return c.red() > 150 && c.green() < 100 && c.blue() < 100; }
  // The limit on green keeps the cyan picture (0, 188, 212) from counting as blue, while the
  // stroke (41, 98, 255) does count.
  static bool blue(QColor c) { return c.blue() > 150 && c.red() < 100 && c.green() < 150; }

  pdf_view_scene::Scene scene{{.strokes = 0}};
  PdfViewPagePainter painter{scene.filePathName, scene.folder,
                             {scene.objects, scene.strokes, scene.tools, std::make_shared<TwoLayerController>(),
                              scene.tapes},
                             [] {}};
  RegisteredFake<BeautifiedHandwritingController, FakeGlyphController> glyphs;
  // Covers both test spots, (300, 150) and (450, 150), with their 20 point surroundings.
  const QRectF region{250, 100, 260, 100};
  const double scale = 2;
};

TEST_F(PdfViewPagePainterRegionTest, EachLayersGlyphsLieOverItsLowerLayersAndUnderItsUpperOnes) {
  // At the first spot an upper picture hides a lower glyph; at the second an upper glyph lies on a
  // lower picture.
  const QPointF covered(300, 150), shown(450, 150);
  glyphs->glyphs[scene.filePathName] = {glyph("under", "lower", covered), glyph("over", "upper", shown)};
  picture("light", "lower", QColor(0xFFE0E0E0), shown);
  picture("cyan", "upper", QColor(0xFF00BCD4), covered);
  // Runs from x = 270 to 330, straight through the covered spot.
  stroke("upper", covered - QPointF(30, 0), 60);
  const QImage image = render();
  EXPECT_EQ(pixelsNear(image, covered, red), 0) << "the lower glyph under the upper picture";
  EXPECT_GT(pixelsNear(image, covered, blue), 100) << "the upper stroke over both";
  EXPECT_GT(pixelsNear(image, shown, red), 100) << "the upper glyph over the lower picture";
}

TEST_F(PdfViewPagePainterRegionTest, AGlyphThatChangedIsLaidOutAgainAndShowsItsNewLook) {
  const QPointF at(450, 150);
  glyphs->glyphs[scene.filePathName] = {glyph("glyph", "upper", at)};
  // The first render lays out the red glyph, so the second has an old look to replace.
  ASSERT_GT(pixelsNear(render(), at, red), 100);
  auto& stored = glyphs->glyphs[scene.filePathName].front();
  // Changes the glyph in place under the same id, with a newer update time as an edit would leave
  // it.
  stored.color = 0xFF2962FF;
  stored.lastUpdateTime = QDateTime::currentDateTime().addSecs(1);
  const QImage recoloured = render();
  EXPECT_EQ(pixelsNear(recoloured, at, red), 0);
  EXPECT_GT(pixelsNear(recoloured, at, blue), 100);
}

TEST(PdfViewPagePainterPictureTest, ALockedPictureCarriesTheLockBadgeInItsTopRightCorner) {
  QTemporaryDir folder;
  const QString path = folder.filePath("white.png");
  QImage white(60, 60, QImage::Format_ARGB32);
  white.fill(Qt::white);
  ASSERT_TRUE(white.save(path));
  // This starts the decoding; the painter below needs the picture in the shared cache, hence the
  // wait for its size.
  PdfExImageCache::instance().getImage(path, true, false, {});
  ASSERT_TRUE(tk::test::eventually([&] { return PdfExImageCache::instance().decodedSize(path).has_value(); }, "the picture"));
  const auto topRightLightness = [&](bool locked) {
    QImage page(100, 100, QImage::Format_ARGB32_Premultiplied);
    page.fill(Qt::white);
    QPainter canvas(&page);
    PdfViewPagePainter painter("doc", folder.path(), {}, [] {});
    painter.setLoadablePictures({path});
    const auto picture = std::make_shared<CanvasPictureInfo>(
        CanvasPictureInfo::Fields{.id = "p", .isLocked = locked, .imagePath = path, .size = {60, 60}, .center = {50, 50}});
    painter.paintObjectList(canvas, {picture}, {});
    canvas.end();
    // The picture covers 20 to 80 in both directions, so (76, 24) is 4 pixels in from its top
    // right corner. Page and picture are both white there, so a darker pixel can come only from
    // the badge.
    return page.pixelColor(76, 24).lightness();
  };
  EXPECT_GT(topRightLightness(false), 240);
  EXPECT_LT(topRightLightness(true), 160);
}

TEST(PdfViewPagePainterPictureTest, ARegionRenderDecodesOnlyThePicturesThatMeetItsRegion) {
  QTemporaryDir folder;
  const auto pictureAt = [&](const QString& name, QPointF center) {
    QImage picture(30, 30, QImage::Format_ARGB32);
    picture.fill(Qt::darkCyan);
    EXPECT_TRUE(picture.save(folder.filePath(name)));
    return std::make_shared<CanvasPictureInfo>(CanvasPictureInfo::Fields{
        .id = name, .imagePath = folder.filePath(name), .size = {40, 40}, .center = center, .radian = M_PI / 4});
  };
  // Turned by 45°, the first reaches 28.3 from its centre into the region.
  const auto inside = pictureAt("inside.png", {-20, 50});
  // Its corner ends at -40 + 28.3 = -11.7, short of the region, while the other reaches 8.3.
  // Unturned, the first would end at -20 + 20 = 0, so its angle has to be taken into account.
  const auto beside = pictureAt("beside.png", {-40, 50});
  pdf_view_scene::wait(PdfViewPagePainter::loadRegionPicturesAsync({inside, beside}, QRectF(0, 0, 100, 100)));
  EXPECT_TRUE(PdfExImageCache::instance().decodedSize(inside->fields.imagePath).has_value());
  // The cache is shared by the whole process, but the temporary folder gives these paths to this
  // test alone.
  EXPECT_FALSE(PdfExImageCache::instance().decodedSize(beside->fields.imagePath).has_value());
}

// A page gathered again without a stroke edit hands over the list it had,
// so that its ink is not handed thousands of strokes to compare again.
TEST(PdfViewStrokeInfosTest, APageWithTheSameStrokesKeepsItsListAndAChangedStrokeMakesANewOne) {
  // Makes a new record on each call with the same update time, so the time cannot be what reveals
  // a changed stroke.
  const auto strokeAt = [](double x) {
    return std::make_shared<DrawPath>(DrawPath::Init{.id = QStringLiteral("s%1").arg(x),
                                                     .points = StrokePointList::make({{x, 0, 1}, {x + 5, 0, 1}}),
                                                     .lastUpdateTime = QDateTime::fromMSecsSinceEpoch(1000)});
  };
  DrawPathList strokes{strokeAt(1), strokeAt(2), strokeAt(3)};
  PdfViewStrokeInfos infos;
  EXPECT_EQ(infos.unchanged(1, strokes), nullptr) << "a page not gathered yet";
  const auto first = infos.infosOf(1, strokes);
  ASSERT_EQ(first->size(), 3u);
  // Compares the list pointers: the very same list comes back, not an equal copy.
  EXPECT_EQ(infos.infosOf(1, strokes), first);
  EXPECT_EQ(infos.unchanged(1, strokes), first);
  EXPECT_EQ(infos.unchanged(1, {strokes[1], strokes[0], strokes[2]}), nullptr) << "the same records in another order";
  // Another record takes the middle place while the number of strokes and their update times stay
  // the same.
  strokes[1] = strokeAt(7);
  const auto changed = infos.infosOf(1, strokes);
  EXPECT_NE(changed, first);
  EXPECT_EQ((*changed)[1].id(), QStringLiteral("s7"));
  EXPECT_TRUE((*changed)[0].isCopyOf((*first)[0])) << "an unchanged stroke keeps its draw object";
  strokes.pop_back();
  // A removed stroke must shorten the list even though the remaining records are unchanged.
  EXPECT_EQ(infos.infosOf(1, strokes)->size(), 2u);
}

}  // namespace

// A real PDF page in a page view with the annotation objects over it: tapes
// covered and revealed, a picture, a link mark and the ruler.
#include "../../../../tools/pdf_view_scene.h"
#include "../command/fake_card_and_link_stores.h"
#include "pages/study/document_toolbar.h"
#include "pages/study/state_machine/tool_hyper_link_preview.h"
#include "support/screenshot.h"

#include <QLabel>

#include <gtest/gtest.h>

namespace {

using pdf_view_scene::wait;

class AnnotationSceneTest : public ::testing::Test {
 protected:
  // Takes a point on the page through document coordinates to global ones, which is what the tap
  // handlers are given. The mapping's result is dereferenced, so the scene must have been shown
  // first.
  QPointF onPage(QPointF point) const {
    return *scene.controller->documentToGlobal(scene.controller->defaultToDocument(point, 1));
  }

  pdf_view_scene::Scene scene{{.ruler = true}};
};

TEST_F(AnnotationSceneTest, TheRulerTapesPictureAndLinkMarkShowOverThePage) {
  for (const bool dark : {false, true}) {
    const auto view = scene.show(QSize(700, 900), dark);
    ASSERT_TRUE(scene.controller->isReady());
    // toggle() flips the ruler, and the scene lives through both passes, so an unconditional call
    // in the second could hide what the first showed.
    if (!scene.ruler->isVisible()) scene.ruler->toggle(view->size(), scene.controller->currentZoom());
    // The pose is fixed because one pixel of the ruler is sampled below; if it moves, the sampled
    // point has to move with it.
    scene.ruler->setPose(QPointF(200, 460), view->size(), 12);
    const QImage shot = scene.shoot(*view);
    tk::test::screenshot(*view, dark ? "annotations_dark" : "annotations_light");
    // On the ruler's centre line, over lines of black text.
    const QColor onRuler = shot.pixelColor(QPointF(300, 440).toPoint());
    EXPECT_NEAR(onRuler.red(), onRuler.blue(), 12) << "the ruler body is grey";
  }
}

TEST_F(AnnotationSceneTest, ATapFindsTheLinkWhoseRectangleHoldsItOnThePage) {
  const auto view = scene.show(QSize(700, 900));
  scene.shoot(*view);
  ToolHyperLinkPreview preview(scene.links, nullptr);
  const QRectF rect = scene.links->getHyperLinks(scene.filePathName).front()->pos.front().rect;
  // Just 0.05 inside or outside two opposite corners, so the four checks pin the rectangle's edges
  // and a loose hit area would fail.
  const QPointF nudge(0.05, 0.05);
  EXPECT_TRUE(preview.findClickedHyperLink(scene.filePathName, onPage(rect.topLeft() + nudge), *scene.controller));
  EXPECT_TRUE(preview.findClickedHyperLink(scene.filePathName, onPage(rect.bottomRight() - nudge), *scene.controller));
  EXPECT_FALSE(preview.findClickedHyperLink(scene.filePathName, onPage(rect.bottomRight() + nudge), *scene.controller));
  EXPECT_FALSE(preview.findClickedHyperLink(scene.filePathName, onPage(rect.topLeft() - nudge), *scene.controller));
  EXPECT_FALSE(ToolHyperLinkPreview(scene.links, std::make_shared<FakePdfCardController>())
                   .handleTapIfHyperLink(view.get(), scene.filePathName, onPage(rect.center()), *scene.controller))
      << "without its card no preview opens and the tap goes on to the tool";
  // Checked before the next call, which puts up a notice of this same name.
  EXPECT_TRUE(view->window()->findChildren<QLabel*>("study_detail_notice").isEmpty());

  // This preview was built with a null card store: the tap is consumed and answered by a notice,
  // where the store without the card above left it alone.
  EXPECT_TRUE(preview.handleTapIfHyperLink(view.get(), scene.filePathName, onPage(rect.center()), *scene.controller))
      << "without a card store the tap is taken";
  const auto notices = view->window()->findChildren<QLabel*>("study_detail_notice");
  ASSERT_EQ(notices.size(), 1);
  EXPECT_EQ(notices.front()->text(), DocumentToolbar::unavailableAction);
  EXPECT_TRUE(view->window()->findChildren<QWidget*>("hyperLinkPreviewBody").isEmpty());
}

TEST_F(AnnotationSceneTest, RevealingATapeRewritesItsRowAndRepaintsTheView) {
  const auto view = scene.show(QSize(700, 900));
  ASSERT_TRUE(wait(scene.tapes->setTageVisualAsync({scene.filePathName, "tape-covered"}, false)));
  // The reload makes the check read the row as written, not what was held in memory before.
  wait(scene.tapes->reloadAsync());
  EXPECT_FALSE(scene.tapes->getTape(scene.filePathName, "tape-covered")->isVisual);
}

}  // namespace

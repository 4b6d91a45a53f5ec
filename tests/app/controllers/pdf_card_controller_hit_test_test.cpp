/*
 * Runs the PDF card store against a page that is really laid out and painted, to check hit
 * testing, selecting by position, the marks of stored extracts and focusing. The fixture puts a
 * fake document controller and the store into the shared container, shows the scene's view and
 * waits for its pages. Tests then add cards through the store and give points in page coordinates,
 * which are turned into the global ones the store takes. The container outlives a test, so the
 * fixture takes its entries out again.
 */
#include "controllers/pdf_card_controller_impl.h"

#include "../../../tools/pdf_view_scene.h"
#include "controllers/document_zoom_overlay_controller.h"
#include "support/fake_document_controller.h"
#include "support/screenshot.h"

#include <gtest/gtest.h>

namespace {

using pdf_view_scene::wait;
using pdf_view_scene::waitUntil;

// The scene's PDF shown in a viewer, with cards whose extracts lie on its
// first page.
class PdfCardHitTest : public ::testing::Test {
 protected:
  PdfCardHitTest() {
    StudyDocument document;
    document.filePathName = pdf_view_scene::Scene::filePathName;
    // The margins the scene's view lays its pages out with.
    document.kuotuLeft = 20;
    document.kuotuRight = 20;
    documents->listed = {document};
    documents->displayed = {document};
    tk::Container::instance().put<DocumentController>(documents);
    // The page view finds the store when it is made.
    tk::Container::instance().put<PdfCardController>(store);
    view = scene.show(QSize(700, 900));
    documents->viewers[document.filePathName] = {scene.controller};
    documents->activeViewer = scene.controller;
    // Page points are converted through the laid out pages, so no test may start before the viewer
    // reports render boxes.
    waitUntil([&] { return !scene.controller->selectableRenderBoxes().empty(); }, 10000);
    wait(store->initAsync());
  }
  ~PdfCardHitTest() override {
    // The view goes first, since it picked up the store when it was made; the container entries
    // then go in reverse order of their registration.
    view.reset();
    tk::Container::instance().remove<PdfCardController>(true);
    tk::Container::instance().remove<DocumentController>(true);
  }

  // Stores a card of exactly one content, with one empty title line because the store wants as
  // many title lines as contents. The content is taken by value so that its card, study set and
  // file can be filled in here.
  std::shared_ptr<DocCardWithDetail> addCard(const QString& id, DocCardContent content) {
    auto card = std::make_shared<DocCardWithDetail>();
    card->card = {.id = id, .studysetId = scene.studySet.id, .title = {""}, .contentIds = {content.id}};
    content.cardId = id;
    content.studysetId = scene.studySet.id;
    content.filePathName = pdf_view_scene::Scene::filePathName;
    card->contents = {std::make_shared<DocCardContentEx>(content)};
    EXPECT_TRUE(wait(store->addNewDocCardAsync(card)));
    return card;
  }
  // Goes from page 1 through document coordinates to global ones, so page 1 has to be laid out.
  QPointF onPage(QPointF point) const {
    return *scene.controller->documentToGlobal(scene.controller->defaultToDocument(point, 1));
  }
  // A miss gives an empty string, so test contents need ids that are not empty.
  QString hitAt(QPointF point) const {
    const auto hit = store->hitTestCardContent(pdf_view_scene::Scene::filePathName, onPage(point), *scene.controller);
    return hit ? hit->content->content.id : QString();
  }

  // The scene is declared first because the store's initialiser reads its study set, and the view
  // last so that it is destroyed before the others.
  pdf_view_scene::Scene scene;
  std::shared_ptr<FakeDocumentController> documents = std::make_shared<FakeDocumentController>();
  std::shared_ptr<PdfCardControllerImpl> store = std::make_shared<PdfCardControllerImpl>(scene.studySet);
  std::unique_ptr<PdfView> view;
};

DocCardContent textExtract(const QString& id, QRectF line, QRectF character) {
  DocCardContent content{.id = id, .type = EPickType::textExtract};
  content.textExtractData = {{.text = "x", .bounds = {line}, .charBounds = {character}, .pageNumber = 1}};
  return content;
}

// The page is held twice, by the entry and by its piece; two parameters let a test make them
// disagree.
DocCardContent rectExtract(const QString& id, QRectF rect, qint64 entryPage = 1, qint64 piecePage = 1) {
  DocCardContent content{.id = id, .type = EPickType::rectangleExtract};
  content.rectExtractData = {
      {.rect = {{.pageNumber = piecePage, .offset = rect.topLeft(), .width = rect.width(), .height = rect.height()}},
       .pageNumber = entryPage}};
  return content;
}

// The text line covers x 100 to 150 and y 100 to 120, the rectangle x 100 to 180 and y 100 to 140,
// so they share their top left corner.
TEST_F(PdfCardHitTest, TheFirstCardInTheStoreWinsAndOnlyLineRectanglesAndTheirLeftAndTopEdgesCount) {
  addCard("a", textExtract("text", QRectF(100, 100, 50, 20), QRectF(300, 300, 10, 10)));
  addCard("b", rectExtract("rect", QRectF(100, 100, 80, 40)));
  addCard("c", rectExtract("elsewhere", QRectF(300, 400, 50, 50), 2, 1));

  // Points lie this far off an edge instead of on it, so that rounding in the conversion does not
  // decide the result.
  const double in = 0.05;
  EXPECT_EQ(hitAt({120, 110}), "text") << "both lie there; the earlier card wins";
  EXPECT_EQ(hitAt({100 + in, 100 + in}), "text");
  EXPECT_EQ(hitAt({150 + in, 110}), "rect") << "past the text's right edge, inside the rectangle";
  EXPECT_EQ(hitAt({180 - in, 140 - in}), "rect");
  EXPECT_EQ(hitAt({180 + in, 110}), "");
  EXPECT_EQ(hitAt({305, 305}), "") << "a character rectangle outside the lines";
  EXPECT_EQ(hitAt({320, 420}), "") << "an entry of page 2 with a piece on page 1";

  EXPECT_TRUE(store->checkSelecting(pdf_view_scene::Scene::filePathName, onPage({120, 110}), *scene.controller));
  EXPECT_EQ(store->selectedContent()->content.id, "text");
  // A miss also drops the selection that the hit above has made.
  EXPECT_FALSE(store->checkSelecting(pdf_view_scene::Scene::filePathName, onPage({5, 5}), *scene.controller));
  EXPECT_FALSE(store->selectedContent());
}

// The sampled points share x 515: y 207 is the centre of the text line, y 430 that of the
// rectangle, and y 300 lies between the two.
TEST_F(PdfCardHitTest, TheStoredExtractsAreMarkedOnTheirPageAndThePickedOneMoreStrongly) {
  DocCardContent text = textExtract("text", QRectF(470, 200, 90, 14), {});
  text.color = 0xFF2E7D32;
  DocCardContent rect = rectExtract("rect", QRectF(470, 400, 90, 60));
  rect.color = 0xFF1565C0;
  rect.extractDisplayStyle = EExtractDisplayStyle::borderFill;
  const auto textCard = addCard("a", text);
  addCard("b", rect);
  const auto pixelAt = [&](const QImage& image, QPointF pagePoint) {
    return image.pixelColor(view->mapFromGlobal(onPage(pagePoint).toPoint()));
  };
  const QImage shown = scene.shoot(*view);
  tk::test::saveShotsAtEachRatio(*view, "card_extracts");
  const QColor onText = pixelAt(shown, {515, 207});
  // White and grey have equal channels, so a lead of 40 shows a tint without fixing its exact
  // shade.
  EXPECT_GT(onText.green(), onText.red() + 40) << "the green card's text extract";
  const QColor onRect = pixelAt(shown, {515, 430});
  EXPECT_GT(onRect.blue(), onRect.red() + 40) << "the blue card's rectangle";
  EXPECT_EQ(pixelAt(shown, {515, 300}), QColor(Qt::white)) << "between them the page is bare";

  store->setSelection(textCard, textCard->contents.front());
  const QImage picked = scene.shoot(*view);
  tk::test::saveShotsAtEachRatio(*view, "card_extracts_picked");
  EXPECT_LT(pixelAt(picked, {515, 207}).lightness(), onText.lightness());
}

TEST_F(PdfCardHitTest, FocusSelectsTheContentAndCentresItKeepingALockedZoom) {
  const auto card = addCard("b", rectExtract("rect", QRectF(100, 500, 80, 40)));
  // Focusing takes no zoom controller as an argument, so the lock is offered through the
  // container, for this test only.
  const auto zoom = tk::Container::instance().put(std::make_shared<DocumentZoomOverlayController>());
  zoom->toggleLock(0);
  const double before = scene.controller->currentZoom();
  wait(store->focusOnCardContentAsync(card, card->contents.front()));
  EXPECT_EQ(store->selectedContent(), card->contents.front());
  EXPECT_DOUBLE_EQ(scene.controller->currentZoom(), before);
  const auto rect = PdfCardControllerImpl::getRectExtractDocumentRect(card->contents.front()->content, *scene.controller);
  ASSERT_TRUE(rect);
  EXPECT_NEAR(scene.controller->centerPosition().y(), rect->center().y(), 1.0);
  tk::Container::instance().remove<DocumentZoomOverlayController>(true);

  // The file has to be missing from both lists, and the old selection cleared, or the last check
  // would see what the first focus left.
  documents->listed.clear();
  StudyDocument other;
  other.filePathName = "other.pdf";
  documents->displayed = {other};
  store->clearSelected();
  wait(store->focusOnCardContentAsync(card, card->contents.front()));
  EXPECT_FALSE(store->selectedContent()) << "a document no longer in the set is not opened";
}

}  // namespace

/*
 * Paints search hits and text extracts into small images and checks single pixels or whole images.
 * Fake search and card controllers hold the marks, and the highlight painter is built on them, so
 * a test changes the fakes and paints again. The first tests use a new painter for each image. The
 * later ones keep a painter over many frames and compare it with a new one, which shows whether
 * anything kept from an earlier frame is out of date. The last test goes through a whole page view
 * with a registered search controller.
 */
#include "pages/study/page_highlight_painter.h"

#include "../../../../tools/pdf_view_scene.h"
#include "../command/fake_card_controller.h"
#include "support/fake_text_search_controller.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

// Cards of which the test picks one.
class PickingCards : public FakeCardController {
 public:
  std::shared_ptr<DocCardContentEx> selectedContent() const override { return picked; }
  // As the store answers: every text extract of the page but the picked one.
  PerContent<QRectF> getTextExtractHightLightRect(const QString& filePathName, qint64 pageNumber) const override {
    PerContent<QRectF> lines;
    for (const auto& [id, content] : contents) {
      // The comparison is by pointer, so picked has to be the object held in contents, as add
      // returns it; a copy with the same id would still be listed.
      if (content == picked || content->content.filePathName != filePathName) continue;
      std::vector<QRectF> onPage;
      for (const TextExtractData& run : content->content.textExtractData)
        if (run.pageNumber == pageNumber) onPage.insert(onPage.end(), run.bounds.begin(), run.bounds.end());
      if (!onPage.empty()) lines.emplace_back(content, onPage);
    }
    return lines;
  }
  // As the store tells them, once told that it can.
  const std::vector<std::shared_ptr<DocCardContentEx>>* contentsOnPage(const QString& filePathName,
                                                                      qint64 pageNumber) const override {
    // Null says that the store cannot tell, which differs from an empty list, the answer for a
    // page without extracts.
    if (!tellsPages) return nullptr;
    // The caller gets a pointer to this member, so a later call overwrites the list an earlier one
    // returned. Unlike the query above, this one includes the picked extract.
    onPage.clear();
    for (const auto& [id, content] : contents) {
      const auto& runs = content->content.textExtractData;
      if (content->content.filePathName == filePathName &&
          std::any_of(runs.begin(), runs.end(), [&](const TextExtractData& run) { return run.pageNumber == pageNumber; }))
        onPage.push_back(content);
    }
    return &onPage;
  }
  std::shared_ptr<DocCardContentEx> add(const QString& id, std::vector<TextExtractData> runs,
                                        const QString& filePathName = "doc") {
    DocCardContent content;
    content.id = id;
    content.type = EPickType::textExtract;
    content.color = 0xFF2E7D32;
    content.filePathName = filePathName;
    content.textExtractData = std::move(runs);
    auto loaded = std::make_shared<DocCardContentEx>(content);
    // The same object is stored and returned, so a test can pick it or edit it in place. An id
    // used twice replaces the earlier entry.
    contents[id] = loaded;
    return loaded;
  }
  std::shared_ptr<DocCardContentEx> picked;
  bool tellsPages = false;
  mutable std::vector<std::shared_ptr<DocCardContentEx>> onPage;
};

TextExtractData runOn(qint64 page, QRectF bounds) { return {.bounds = {bounds}, .pageNumber = page}; }

TextMatchInfo hit(const QString& document, int page, QRectF rect) {
  return {.filePathName = document, .pageNumber = page, .rects = {rect}};
}

class PageHighlightPainterTest : public ::testing::Test {
 protected:
  QImage paint(int position, bool paintsSelected = true, bool handles = false) {
    QImage image(200, 200, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    // The origin moves page coordinates by 10 both ways: an extract at y 40 to 52 lands on image
    // rows 50 to 62, so row 55 samples it. The lambda for the handles has to add the same offset.
    const PageHighlightPainter::Page page{"doc", position, position, QPointF(10, 10)};
    const PageHighlightPainter highlights(search, cards);
    highlights.paintUnderText(painter, QRectF(0, 0, 200, 200), page, false, paintsSelected);
    if (handles)
      highlights.paintSelectedExtractHandles(painter, QRectF(0, 0, 200, 200), page, 1,
                                             [](QPointF point, qint64) { return point + QPointF(10, 10); });
    return image;
  }
  bool isWhite(const QImage& image, int x, int y) { return image.pixelColor(x, y) == QColor(Qt::white); }

  std::shared_ptr<FakeTextSearchController> search = std::make_shared<FakeTextSearchController>();
  std::shared_ptr<PickingCards> cards = std::make_shared<PickingCards>();
};

TEST_F(PageHighlightPainterTest, SearchHitsShowOnTheirOwnDocumentsPageOnly) {
  search->setHits({hit("doc", 1, QRectF(0, 0, 20, 10)), hit("doc", 1, QRectF(40, 0, 20, 10)),
                   hit("other", 1, QRectF(80, 0, 20, 10)), hit("doc", 2, QRectF(120, 0, 20, 10))});
  search->currentMatch.set(search->hits.front());
  const QImage page = paint(1);
  EXPECT_NEAR(page.pixelColor(20, 15).green(), 203, 3) << "the current hit is orange";
  EXPECT_NEAR(page.pixelColor(60, 15).green(), 245, 3) << "other hits are yellow";
  EXPECT_TRUE(isWhite(page, 100, 15)) << "a hit of another document";
  EXPECT_TRUE(isWhite(page, 140, 15)) << "a hit of another page";
}

TEST_F(PageHighlightPainterTest, ThePickedExtractionIsStrongerAndLeftToAToolThatPaintsIt) {
  cards->add("other", {runOn(1, QRectF(0, 40, 60, 12))});
  cards->picked = cards->add("picked", {runOn(1, QRectF(0, 80, 60, 12))});
  cards->add("elsewhere", {runOn(1, QRectF(0, 120, 60, 12))}, "other document");
  const QImage page = paint(1);
  EXPECT_FALSE(isWhite(page, 30, 55));
  EXPECT_LT(page.pixelColor(30, 95).lightness(), page.pixelColor(30, 55).lightness());
  EXPECT_TRUE(isWhite(page, 30, 135)) << "extractions of another document";
  EXPECT_TRUE(isWhite(paint(1, false), 30, 95)) << "the extraction tool paints the picked one";
}

TEST_F(PageHighlightPainterTest, APickedExtractionOverPagesHasItsStartOnTheFirstAndItsEndOnTheLast) {
  cards->picked = cards->add("picked", {runOn(3, QRectF(40, 60, 60, 12)), runOn(4, QRectF(40, 60, 60, 12)),
                                        runOn(5, QRectF(40, 60, 60, 12))});
  // The start dot lies 12 above the first rectangle's left, the end dot 12
  // below the last one's right; the origin adds 10 to both.
  const auto startDot = [&](const QImage& image) { return !isWhite(image, 49, 58); };
  // The right edge 40 + 60 and the bottom 60 + 12 give (100, 72); 12 further down and the origin
  // of 10 give (110, 94). The start dot is centred at 40 + 10 and 60 - 12 + 10, so (49, 58) lies
  // just beside its centre.
  const auto endDot = [&](const QImage& image) { return !isWhite(image, 110, 94); };
  const QImage first = paint(3, true, true), middle = paint(4, true, true), last = paint(5, true, true);
  EXPECT_TRUE(startDot(first));
  EXPECT_FALSE(endDot(first));
  EXPECT_FALSE(startDot(middle));
  EXPECT_FALSE(endDot(middle));
  EXPECT_TRUE(endDot(last));
  EXPECT_FALSE(startDot(last));
}

// A page image with ink under many overlapping marks, painted by one
// painter frame after frame, against a fresh painter's first paint of the
// same frame: kept highlights must never show other pixels.
class KeptHighlightsTest : public PageHighlightPainterTest {
 protected:
  struct Frame {
    double dpr = 1;
    QPointF origin;
    double zoom = 1;
    QColor ink = Qt::black;
    bool clipped = false;
  };
  void SetUp() override {
    for (int i = 0; i < 40; ++i) {
      // Five columns, 33.3 apart but 40.4 wide, overlap their neighbours by 7.1, and eight rows
      // reach down to 168.2. The fractions put edges between pixels, where a slightly misplaced
      // copy would show.
      const QRectF at(5 + (i % 5) * 33.3, 7 + (i / 5) * 21.7, 40.4, 9.3);
      cards->add(QStringLiteral("extract-%1").arg(i), {runOn(1, at)});
    }
    cards->picked = cards->contents["extract-3"];
    search->setHits({hit("doc", 1, QRectF(12.5, 30.25, 70, 11))});
  }
  QImage paintFrame(const PageHighlightPainter& highlights, const Frame& frame) {
    QImage image(QSize(240, 260) * frame.dpr, QImage::Format_ARGB32_Premultiplied);
    // Set before the painter opens, so that it works in points: at 2 the image has 480 by 520
    // pixels but still takes coordinates up to 240 by 260.
    image.setDevicePixelRatio(frame.dpr);
    image.fill(QColor(0xFFE8E8E8u));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    if (frame.clipped) painter.setClipRect(QRectF(0, 0, 120, 260));
    // Moving before scaling keeps the origin out of the zoom: with 7.4 and 1.1, page x 10 lands at
    // 7.4 + 11 = 18.4.
    painter.translate(frame.origin);
    painter.scale(frame.zoom, frame.zoom);
    const QRectF pageRect(0, 0, 200, 220);
    painter.fillRect(pageRect, Qt::white);
    painter.setPen(frame.ink);
    for (int line = 0; line < 20; ++line) painter.drawLine(QPointF(8, 10 + line * 10.5), QPointF(190, 10 + line * 10.5));
    highlights.paintUnderText(painter, pageRect, {"doc", 1, 1, QPointF(3, 4)}, false, true);
    return image;
  }
  QImage freshFrame(const Frame& frame) { return paintFrame(PageHighlightPainter(search, cards), frame); }
};

TEST_F(KeptHighlightsTest, EveryFrameShowsThePixelsOfAFreshPaint) {
  cards->tellsPages = true;
  const PageHighlightPainter highlights(search, cards);
  // The order matters, as each frame meets what the ones before it left behind. A repeated frame
  // can reuse kept highlights, and the full frame after the clipped one would lack marks if the
  // clipped result were reused.
  const std::vector<std::pair<const char*, Frame>> frames = {
      {"first", {}},
      {"the same again", {}},
      {"moved by whole pixels", {.origin = QPointF(7, 3)}},
      {"moved by a fraction", {.origin = QPointF(7.4, 3.6)}},
      {"zoomed", {.origin = QPointF(7.4, 3.6), .zoom = 1.1}},
      {"zoomed again", {.origin = QPointF(7.4, 3.6), .zoom = 1.1}},
      {"another page image", {.origin = QPointF(7.4, 3.6), .zoom = 1.1, .ink = Qt::blue}},
      {"clipped", {.clipped = true}},
      {"no longer clipped", {}},
      {"at two device pixels a point", {.dpr = 2}},
      {"at two again", {.dpr = 2}},
  };
  for (const auto& [name, frame] : frames) EXPECT_EQ(paintFrame(highlights, frame), freshFrame(frame)) << name;
}

TEST_F(KeptHighlightsTest, ChangedMarksArePaintedAnew) {
  const PageHighlightPainter highlights(search, cards);
  const PageHighlightPainter toldPages(search, cards);
  // Each painter gets one kind of answer from contentsOnPage, null or a list, so what it keeps
  // comes from one way of finding the extracts. The switch is turned back for the next round and
  // for freshFrame.
  const auto paintBoth = [&] {
    const QImage guessing = paintFrame(highlights, {});
    cards->tellsPages = true;
    const QImage told = paintFrame(toldPages, {});
    cards->tellsPages = false;
    return std::pair(guessing, told);
  };
  paintBoth();
  // The changes add up: the colour is changed while nothing is picked, and the added extract stays
  // for the last round.
  const std::vector<std::pair<const char*, std::function<void()>>> changes = {
      {"another extract picked", [&] { cards->picked = cards->contents["extract-9"]; }},
      {"nothing picked", [&] { cards->picked = nullptr; }},
      {"a colour",
       [&] {
         // Edited in place, so the pointer in contents stays the same and cannot give the change
         // away.
         cards->contents["extract-5"]->content.color = 0xFF1565C0;
         cards->contents["extract-5"]->refresh();
       }},
      {"a style",
       [&] {
         cards->contents["extract-6"]->content.extractDisplayStyle = EExtractDisplayStyle::fill;
         cards->contents["extract-6"]->refresh();
       }},
      {"an extract added", [&] { cards->add("added", {runOn(1, QRectF(150, 150, 30, 10))}); }},
      {"a search hit gone", [&] { search->setHits({}); }},
  };
  for (const auto& [name, change] : changes) {
    change();
    const QImage fresh = freshFrame({});
    const auto [guessing, told] = paintBoth();
    EXPECT_EQ(guessing, fresh) << name;
    EXPECT_EQ(told, fresh) << name << ", the store telling its pages";
  }
}

TEST(PageViewHighlightTest, ThePageViewMarksTheSearchHitsOfItsDocument) {
  pdf_view_scene::Scene scene;
  auto search = tk::Container::instance().put<TextSearchController>(std::make_shared<FakeTextSearchController>());
  auto view = scene.show(QSize(600, 800));
  const QRectF blank(470, 600, 80, 20);
  const auto hitPixel = [&] {
    const QImage shot = scene.shoot(*view);
    // Takes the middle of the hit from page coordinates through the document to the screen, then
    // back into the view, so the sample follows wherever the view put the page.
    const QPointF middle = *scene.controller->documentToGlobal(scene.controller->defaultToDocument(blank.center(), 1));
    return shot.pixelColor(view->mapFromGlobal(middle.toPoint()));
  };
  // Shows that the spot is empty first, so the yellow found later comes from the hit.
  EXPECT_EQ(hitPixel(), QColor(Qt::white));
  std::static_pointer_cast<FakeTextSearchController>(search)->setHits({hit(pdf_view_scene::Scene::filePathName, 1, blank)});
  const QColor marked = hitPixel();
  EXPECT_GT(marked.red(), 240);
  EXPECT_LT(marked.blue(), 160) << "a yellow hit over the white page";
  view.reset();
  // The container outlives this test, so the fake is taken out again, after the view is gone; a
  // later test would otherwise find it registered.
  tk::Container::instance().remove<TextSearchController>(true);
}

}  // namespace

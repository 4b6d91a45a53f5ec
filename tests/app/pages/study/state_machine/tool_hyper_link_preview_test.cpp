/*
 * Checks how an extract's text is cut into spans at its links, where the preview card is placed,
 * and what the preview shows and does when tapped. The span and placement tests are plain calls on
 * values. The preview tests fill fake link and card stores and hand them to ToolHyperLinkPreview,
 * then either read the HTML it builds or open a card on a shown window. On an open card, a text
 * block's user state holds the index of the content it shows, which is how the tap and picture
 * tests find their blocks.
 */
#include "pages/study/state_machine/tool_hyper_link_preview.h"

#include "../../command/fake_card_and_link_stores.h"
#include "controllers/pdf_layout_controller.h"
#include "pages/study/hyper_link_preview_card.h"
#include "folira/widgets/pdf_viewer_controller.h"
#include "pages/study/state_machine/hyper_link_text_spans.h"
#include "support/screenshot.h"

#include <QAbstractTextDocumentLayout>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextLayout>

#include <gtest/gtest.h>

namespace {

// The link gets one position on page 1, the same page number the repeated-text test gives its
// extract. The rectangle matters only there, so the other callers leave it empty.
std::shared_ptr<HyperLink> previewLink(const QString& id, const QString& text, QRectF rect = {}, const QString& card = "t") {
  auto made = std::make_shared<HyperLink>();
  made->id = id;
  made->text = text;
  made->linkCardId = card;
  made->pos = {{.pageNumber = 1, .rect = rect}};
  return made;
}

// Brackets stand for a span that carries a link, so one list comparison checks both where the text
// is cut and which parts are marked.
QStringList pieces(const std::vector<HyperLinkTextSpans::Span>& spans) {
  QStringList texts;
  for (const auto& span : spans) texts << (span.link ? "[" + span.text + "]" : span.text);
  return texts;
}

TEST(HyperLinkTextSpansTest, OverlappingLinksAreMarkedFromWhereTheEarlierOneEnds) {
  DocCardContent content;
  content.pickText = "alpha beta gamma";
  // The ids are listed against their order in the text, so the expected spans show that position
  // decides, not list order. "missing" makes the lookup return null and must add no span.
  content.includeHyperLinks = {"second", "first", "missing"};
  const std::map<QString, std::shared_ptr<HyperLink>> links{{"first", previewLink("first", "alpha be")},
                                                            {"second", previewLink("second", "beta gam")}};
  const auto spans = HyperLinkTextSpans::spansOf(content, [&](const QString& id) {
    const auto found = links.find(id);
    return found == links.end() ? nullptr : found->second;
  });
  // "alpha be" covers characters 0 to 7 and "beta gam" covers 6 to 13. The two shared characters
  // stay with the earlier link, so the later one is marked from 8 as "ta gam", and "ma" is left as
  // plain text.
  EXPECT_EQ(pieces(spans), (QStringList{"[alpha be]", "[ta gam]", "ma"}));
}

TEST(HyperLinkTextSpansTest, ARepeatedLinkTextMarksTheOccurrenceAtTheLinksRectangles) {
  DocCardContent content;
  content.pickText = "cat and cat";
  // Two lines of 110 points: the first occurrence lies on the first line.
  content.textExtractData = {TextExtractData{}};
  content.textExtractData[0].pageNumber = 1;
  content.textExtractData[0].bounds = {QRectF(0, 0, 55, 10), QRectF(0, 20, 55, 10)};
  const auto onFirstLine = previewLink("a", "cat", QRectF(0, 0, 15, 10));
  const auto elsewhere = previewLink("b", "cat", QRectF(0, 300, 15, 10));
  // 0 and 8 are where "cat" starts and 3 is its length; the result is an index into those starts,
  // not a text offset. With 110 points for 11 characters, each takes about 10, so the occurrence
  // at 8 falls at 80 to 110, on the second line. The rectangle at y 300 touches neither line and
  // resolves to the second occurrence.
  EXPECT_EQ(HyperLinkTextSpans::resolveDuplicatedLinkMatchIndex(content, {0, 8}, 3, *onFirstLine), 0u);
  EXPECT_EQ(HyperLinkTextSpans::resolveDuplicatedLinkMatchIndex(content, {0, 8}, 3, *elsewhere), 1u);
}

TEST(HyperLinkPreviewCardTest, TheCardGoesAboveThePassageWhenThereIsRoomAndStaysOnScreen) {
  const QRectF screen(0, 0, 1000, 800);
  // Starts as true so that the first check proves placeCard writes the flag.
  bool below = true;
  // The card is centred on the passage: 550 - 400 / 2 = 350. Its bottom edge is at 485, 15 above
  // the passage.
  EXPECT_EQ(HyperLinkPreviewCard::placeCard(QRectF(500, 500, 100, 20), screen, &below), QRectF(350, 185, 400, 300));
  EXPECT_FALSE(below);
  // Above the passage the card would start at 100 - 15 - 300 = -215, so it goes 15 below the
  // bottom edge, at 135. Centring would put its left edge at -180, which is moved to 8.
  EXPECT_EQ(HyperLinkPreviewCard::placeCard(QRectF(0, 100, 40, 20), screen, &below), QRectF(8, 135, 400, 300));
  EXPECT_TRUE(below);
}

TEST(ToolHyperLinkPreviewTest, ThePreviewListsTheCardsItLinksToAndTheCardsLinkingToIt) {
  auto links = std::make_shared<FakeHyperLinkController>();
  auto cards = std::make_shared<FakePdfCardController>();
  cards->store("shown", {"s1"});
  cards->store("target", {"t1"});
  cards->store("holder", {"h1"});
  links->addLink("out", "target")->text = "see";
  // This link points at "shown" and is held by content "h1". That content belongs to "holder",
  // which is how the preview gets from the link back to the card to list.
  links->addLink("in", "shown", {"h1"});
  links->addLink("gone", "deleted");
  auto& shown = *cards->cards["shown"];
  shown.contents[0]->content.pickText = "please see this";
  // Only "out" can yield an entry: "gone" leads to a card that was not stored, and "nothing" is
  // not a known link.
  shown.contents[0]->content.includeHyperLinks = {"out", "gone", "nothing"};
  shown.card.linkBy = {"in"};
  const QString html = ToolHyperLinkPreview(links, cards).previewHtml(shown);
  EXPECT_TRUE(html.contains("我引用的卡片:"));
  EXPECT_TRUE(html.contains("href=\"card:target\""));
  EXPECT_TRUE(html.contains("引用我的卡片:"));
  EXPECT_TRUE(html.contains("href=\"card:holder\""));
  EXPECT_FALSE(html.contains("card:deleted"));

  shown.contents[0]->content.includeHyperLinks = {};
  shown.card.linkBy = {};
  const QString plain = ToolHyperLinkPreview(links, cards).previewHtml(shown);
  EXPECT_FALSE(plain.contains("我引用的卡片:")) << "a list without entries is left out";
}

TEST(ToolHyperLinkPreviewTest, ATapOnAContentClosesThePreviewAndBringsTheContentIntoView) {
  auto links = std::make_shared<FakeHyperLinkController>();
  auto cards = std::make_shared<FakePdfCardController>();
  cards->store("target", {"first", "second"});
  links->addLink("out", "target")->text = "see";
  auto& target = *cards->cards["target"];
  target.contents[0]->content.pickText = "the first extract";
  target.contents[1]->content.pickText = "please see the second extract";
  target.contents[1]->content.includeHyperLinks = {"out"};
  QWidget window;
  window.resize(1000, 800);
  window.show();
  PdfViewerController viewer;
  ToolHyperLinkPreview preview(links, cards);
  // The passage rectangle is passed in global coordinates, hence the mapping from the window.
  preview.showCardWhenClickLink(&window, QRectF(window.mapToGlobal(QPointF(500, 500)), QSizeF(100, 20)), "doc", viewer,
                                cards->cards["target"], links->getHyperLink("out"));
  // A guarded pointer, because closing may delete the card. The last check of the test accepts
  // either a deleted card or a hidden one.
  QPointer<HyperLinkPreviewCard> card = window.findChild<HyperLinkPreviewCard*>();
  ASSERT_TRUE(card);
  tk::test::screenshot(window, "hyper_link_preview_card");
  QTextBrowser& body = card->body();
  // In the middle of a character of a content's paragraph.
  const auto pointIn = [&](int contentIndex, int character) {
    // Blocks that belong to no content do not match, since Qt reports -1 for a user state that was
    // not set.
    for (QTextBlock block = body.document()->begin(); block.isValid(); block = block.next())
      if (block.userState() == contentIndex) {
        const QRectF box = body.document()->documentLayout()->blockBoundingRect(block);
        // The paragraph may wrap, so x and y must come from the line that holds the character.
        // Taking the middle between two cursor positions keeps the point off the boundary with a
        // neighbour.
        const QTextLine line = block.layout()->lineForTextPosition(character);
        const double x = (line.cursorToX(character) + line.cursorToX(character + 1)) / 2;
        return QPoint(int(box.left() + x), int(box.top() + line.y() + line.height() / 2));
      }
    return QPoint(-1, -1);
  };
  // Character 8 is the middle letter of "see", which spans 7 to 9.
  const QPoint onLink = pointIn(1, QString("please s").size());
  ASSERT_EQ(body.anchorAt(onLink), "card:target");
  // The link leads to "target" itself, so the card still shows the same contents for the second
  // tap.
  QTest::mouseClick(body.viewport(), Qt::LeftButton, {}, onLink);
  EXPECT_TRUE(cards->focused.empty()) << "a tap on a link in the text opens that link's card instead";

  // Character 2 lies in "please", before the link, so this tap counts as one on the content.
  QTest::mouseClick(body.viewport(), Qt::LeftButton, {}, pointIn(1, 2));
  EXPECT_EQ(cards->focused, (std::vector<std::pair<QString, QString>>{{"target", "second"}}));
  EXPECT_FALSE(card && card->isVisible());
}

TEST(ToolHyperLinkPreviewTest, APictureContentShowsItsPictureWithinTheCardsWidth) {
  QTemporaryDir data;
  const QString folder = data.filePath("study_sets/s1");
  ASSERT_TRUE(QDir().mkpath(folder));
  QImage picture(800, 400, QImage::Format_RGB32);
  picture.fill(Qt::red);
  ASSERT_TRUE(picture.save(folder + "/extract.png"));
  ASSERT_TRUE(picture.save(data.filePath("elsewhere.png")));
  ASSERT_TRUE(QFile::link(data.filePath("elsewhere.png"), folder + "/link.png"));
  auto links = std::make_shared<FakeHyperLinkController>();
  auto cards = std::make_shared<FakePdfCardController>();
  cards->store("target", {"picture", "unnamed", "deleted", "outside", "absolute", "linked", "other copy"});
  auto& target = *cards->cards["target"];
  // Picture contents whose file is there, has no name, is gone, lies
  // outside the study set's folder by name, by absolute path or through a
  // link, and one written by another copy of the set.
  const std::pair<int, QString> stored[] = {{0, "extract.png"},
                                            {1, ""},
                                            {2, "gone.png"},
                                            {3, "../elsewhere.png"},
                                            {4, data.filePath("elsewhere.png")},
                                            {5, "link.png"},
                                            {6, "/old/data/study_sets/s1/extract.png"}};
  // The pair's index selects the content, so the order here must match the ids stored above.
  for (const auto& [index, name] : stored) {
    target.contents[std::size_t(index)]->content.type = EPickType::rectangleExtract;
    target.contents[std::size_t(index)]->content.extractPicture = name;
  }
  QWidget window;
  window.resize(1000, 800);
  window.show();
  PdfViewerController viewer;
  ToolHyperLinkPreview preview(links, cards, std::make_shared<PdfLayoutController>(StudySet{}, nullptr, folder));
  preview.showCardWhenClickLink(&window, QRectF(window.mapToGlobal(QPointF(500, 700)), QSizeF(100, 20)), "doc", viewer,
                                cards->cards["target"], nullptr);
  auto* card = window.findChild<HyperLinkPreviewCard*>();
  ASSERT_TRUE(card);
  tk::test::screenshot(window, "hyper_link_preview_picture");
  QTextDocument& body = *card->body().document();
  QStringList shown;
  // Collects one text per content block, in content order; blocks without a content index are
  // skipped.
  for (QTextBlock block = body.begin(); block.isValid(); block = block.next())
    if (block.userState() >= 0) shown << block.text();
  // Contents 1 to 5 must each show the missing-picture notice. A dropped block would shift or
  // shorten the slice and fail too.
  EXPECT_EQ(shown.mid(1, 5), QStringList(5, "图片丢失"));
  // Being absolute does not rule a path out: entry 4 is refused, while this one is shown because
  // its end matches the study set's folder and file.
  EXPECT_NE(shown.last(), "图片丢失") << "the other copy's path names this copy's file";
  const QTextBlock first = body.begin();
  const QRectF pictureBox = body.documentLayout()->blockBoundingRect(first);
  const int width = HyperLinkPreviewCard::contentWidth();
  // The picture is 800 by 400, so at full card width its height is half that width.
  EXPECT_NEAR(pictureBox.height(), width / 2.0, 1) << "the whole picture, scaled to the card's width";
  const QImage drawn = card->body().viewport()->grab().toImage();
  // Samples just inside the top left and bottom right corners; red at both shows the picture was
  // not cropped. The grab is in device pixels, so positions are multiplied by the pixel ratio.
  for (const QPoint at : {pictureBox.topLeft().toPoint() + QPoint(2, 2),
                          pictureBox.topLeft().toPoint() + QPoint(width - 3, width / 2 - 3)})
    EXPECT_EQ(drawn.pixelColor(at * drawn.devicePixelRatio()), QColor(Qt::red)) << at.x() << "," << at.y();
}

}  // namespace

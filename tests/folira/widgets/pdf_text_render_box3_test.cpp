// Selection on one page's text through its render box: the cases of the
// two drag points, reading order, ranges, geometry and painting.
#include "folira/widgets/pdf_page_text_overlay3.h"
#include "folira/widgets/pdf_text_render_box3.h"

#include "folira/widgets/support/fake_page_text.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>


namespace {

using text_test::FakePageText;
using text_test::TextPage;
using text_test::Word;

// Full text "Hello World Second Foot"; Foot lies at the page's bottom left.
std::vector<Word> sampleWords() {
  // Each entry is a text with its left and top in page points, y running down. A character of the
  // first three words is 10 wide and 10 high, so character 4 of "Hello" covers x 140 to 150 and y
  // 100 to 110. One space joins the words in the full text, which puts "World" at 6, "Second" at
  // 12 and "Foot" at 19.
  return {{"Hello", 100, 100}, {"World", 200, 100}, {"Second", 100, 200}, {"Foot", 10, 796, 4}};
}

// One overlay over one fake page. The overlay gets the address of boxes and registers its render
// box there under 1, which box() reads back. The change callback captures this, so a fixture must
// not be copied or moved while its overlay lives.
struct RenderBoxFixture {
  explicit RenderBoxFixture(std::vector<Word> words = sampleWords(), int kuotuTop = 0, QSizeF size = QSizeF(600, 800))
      : page(std::make_shared<TextPage>(FakePageText::make(words))) {
    overlay = PdfPageTextOverlay3::create(config(size, kuotuTop));
  }
  // With the default size the page rectangle and the layout rectangle match, so one box unit is
  // one page point. A size of 1200 x 1600 against the 600 x 800 layout makes a zoom of 2.
  PdfPageTextOverlay3::Config config(QSizeF size, int kuotuTop = 0) {
    return {.selectables = &boxes,
            .page = page,
            .pageRect = QRectF(QPointF(), size),
            .pageLayout = QRectF(0, 0, 600, 800 + kuotuTop),
            .kuotuTop = kuotuTop,
            .onSelectionChange = [this](const PdfTextRanges& ranges) { reports.push_back(ranges); },
            .selectionColor = QColor(0, 0, 255)};
  }
  PdfTextRenderBox3& box() { return *boxes.at(1); }
  std::optional<QString> select(QPointF start, QPointF end) {
    box().handleTextSelectStartAndEnd(start, end);
    return box().selectionInfo().text;
  }

  // Declared before overlay and so destroyed after it, because the overlay's config points to this
  // map.
  PdfTextRenderBoxes boxes;
  std::shared_ptr<TextPage> page;
  std::shared_ptr<PdfPageTextOverlay3> overlay;
  std::vector<PdfTextRanges> reports;
};

struct SelectionCase {
  const char* name;
  QPointF start;
  QPointF end;
  // Without the spaces between words, since those belong to no fragment; nullopt where nothing is
  // selected.
  std::optional<QString> text;
};

TEST(PdfTextRenderBox3Test, TheTwoPointsChooseTheCharacters) {
  // A drag ending in empty space takes whole fragments: down to (300, 205) includes "World", which
  // ends at y 110, but not "Second", which ends at 210. Drags within a word differ by half a point
  // in y because an exactly horizontal or vertical one selects nothing. The corner offsets are
  // multiples of (0.6, 0.8), a vector of length 1, so (597, 796) is exactly 5 px from (600, 800).
  const std::vector<SelectionCase> cases{
      // a: corner to corner, either way round.
      {"whole page", {0, 0}, {700, 900}, "HelloWorldSecondFoot"},
      {"whole page backwards", {700, 900}, {-5, -5}, "HelloWorldSecondFoot"},
      {"4.9 px from the corner is the corner", {0, 0}, {600 - 4.9 * 0.6, 800 - 4.9 * 0.8}, "HelloWorldSecondFoot"},
      // b: 5 px away, the fragment reaching below the point stays out.
      {"5 px from the corner is not", {0, 0}, {597, 796}, "HelloWorldSecond"},
      {"from above the page to a character", {300, -20}, {225, 105}, "HelloWor"},
      {"from above the page to empty space", {300, -20}, {300, 150}, "HelloWorld"},
      // c: from below the page.
      {"from below the page to a character", {300, 900}, {125, 205}, "condFoot"},
      {"from below the page to empty space", {300, 900}, {300, 150}, "SecondFoot"},
      // d: from a character.
      {"within a word", {115, 105}, {145, 105.5}, "ello"},
      {"within a word right to left", {145, 105.5}, {115, 105}, "ello"},
      {"across lines", {125, 105}, {115, 205}, "lloWorldSe"},
      {"across lines upwards", {115, 205}, {125, 105}, "lloWorldSe"},
      {"down to empty space", {125, 105}, {300, 205}, "lloWorld"},
      {"up past the page's top", {115, 205}, {300, -30}, "HelloWorldSe"},
      {"up to empty space below the first line", {115, 205}, {300, 105}, "Se"},
      {"from between words", {175, 105}, {115, 205}, std::nullopt},
      {"exactly horizontal", {105, 105}, {145, 105}, std::nullopt},
      {"exactly vertical", {105, 101}, {105, 205}, std::nullopt},
  };
  for (const SelectionCase& selection : cases) {
    // A new fixture for each case, so that no selection carries over from the one before.
    RenderBoxFixture fixture;
    EXPECT_EQ(fixture.select(selection.start, selection.end), selection.text) << selection.name;
    const auto fixed = fixture.box().getFixSelection(selection.start, selection.end);
    // No result and a result without text both count as nothing selected.
    EXPECT_EQ(fixed ? fixed->text : std::nullopt, selection.text) << selection.name << " (without applying)";
  }
}

TEST(PdfTextRenderBox3Test, AskingWhatTwoPointsWouldSelectKeepsTheBoxSelection) {
  RenderBoxFixture fixture;
  fixture.select({115, 105}, {145, 105.5});
  const auto other = fixture.box().getFixSelection({125, 105}, {115, 205});
  ASSERT_TRUE(other);
  EXPECT_EQ(other->text, "lloWorldSe");
  // One rectangle for each fragment touched, "llo", "World" and "Se", and one for each character:
  // 3 + 5 + 2 = 10.
  EXPECT_EQ(other->bounds.size(), 3u);
  EXPECT_EQ(other->charBounds.size(), 10u);
  EXPECT_EQ(fixture.box().selectionInfo().text, "ello");
  // Range ends are exclusive, so {1, 5} stands for characters 1 to 4.
  EXPECT_EQ(fixture.box().ranges()->ranges, (std::vector<PdfTextRange>{{1, 5}}));
}

TEST(PdfTextRenderBox3Test, ReadingOrderKeepsLinesWithinFivePoints) {
  struct Case {
    double secondTop;
    std::vector<QString> order;
  };
  // Tops exactly 5 apart still make one line, where the left edge decides. At 5.01 "Right" becomes
  // a line of its own above "Left" and comes first.
  for (const Case& c : {Case{5, {"Left", "Right"}}, Case{5.01, {"Right", "Left"}}}) {
    // "Right" lies higher by secondTop points but starts further right.
    RenderBoxFixture fixture(std::vector<Word>{Word{"Left", 50, 100}, Word{"Right", 300, 100 - c.secondTop}});
    std::vector<QString> order;
    const QString full = fixture.page->text->fullText();
    for (const auto& fragment : fixture.overlay->fragments())
      order.push_back(full.mid(fragment->index(), fragment->length()));
    EXPECT_EQ(order, c.order) << c.secondTop;
  }
}

TEST(PdfTextRenderBox3Test, RangesMergeWithinAFragmentAndStaySeparateAcrossGaps) {
  RenderBoxFixture fixture;
  fixture.select({0, 0}, {225, 105});
  // x 225 lies on character 2 of "World", which is 6 + 2 = 8 in the full text, so the second range
  // ends at 9. The space at 5 is in no fragment, and that gap keeps the ranges apart.
  EXPECT_EQ(fixture.box().ranges()->ranges, (std::vector<PdfTextRange>{{0, 5}, {6, 9}}));
  EXPECT_EQ(fixture.box().ranges()->bounds.size(), 2u);
  ASSERT_FALSE(fixture.reports.empty());
  EXPECT_EQ(fixture.reports.back().ranges, fixture.box().ranges()->ranges);

  // {5, 7} begins where {0, 5} ends and extends it; {9, 10} leaves out 7 and 8 and stays a range
  // of its own.
  std::vector<PdfTextRange> touching{{0, 5}};
  appendRange(touching, {5, 7});
  appendRange(touching, {9, 10});
  EXPECT_EQ(touching, (std::vector<PdfTextRange>{{0, 7}, {9, 10}}));
}

TEST(PdfTextRenderBox3Test, GeometryRunsFromTheStartPoint) {
  RenderBoxFixture fixture;
  fixture.select({145, 105.5}, {115, 105});
  // The handles keep the direction of the drag: the start sits at the bottom right of the "o",
  // where the drag began, and the end at the bottom left of the "e".
  const PdfTextSelectionGeometry& backwards = fixture.box().geometry();
  EXPECT_EQ(backwards.status, PdfTextSelectionGeometry::Status::uncollapsed);
  EXPECT_EQ(backwards.startPoint.position, QPointF(150, 110));
  EXPECT_EQ(backwards.startPoint.side, PdfTextSelectionGeometry::HandleSide::right);
  EXPECT_EQ(backwards.endPoint.position, QPointF(110, 110));
  // Unlike the handles, these rectangles follow reading order whichever way the drag went. They
  // are left, top, right, bottom with y running up, so y 100 on a page 800 high becomes 700.
  const SelectionInfo info = fixture.box().selectionInfo();
  EXPECT_EQ(info.firstCharRect, (PdfRect{110, 700, 120, 690}));
  EXPECT_EQ(info.lastCharRect, (PdfRect{140, 700, 150, 690}));

  // With one of the two drag points gone, recomputing has to leave neither handles nor text
  // behind.
  fixture.box().start.reset();
  fixture.box()._updateGeometry();
  EXPECT_EQ(fixture.box().geometry(), PdfTextSelectionGeometry());
  EXPECT_FALSE(fixture.box().selectionInfo().text);
}

// Only the box paints on the white image, so a pixel of another colour comes from the box.
QImage painted(RenderBoxFixture& fixture, QSize size) {
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  QPainter painter(&image);
  fixture.box().paint(painter, QPointF());
  return image;
}

TEST(PdfTextRenderBox3Test, PaintedSelectionFollowsTheZoomWithoutANewSelection) {
  RenderBoxFixture fixture;
  fixture.select({100, 101}, {149, 109});
  EXPECT_EQ(painted(fixture, QSize(600, 800)).pixelColor(125, 105), QColor(0, 0, 255));
  // Only the page rectangle changes here. The selected spot (125, 105) has to move to (250, 210),
  // while "Hello" now begins at x 200, which leaves the old spot white.
  fixture.overlay->update(fixture.config(QSizeF(1200, 1600)));
  const QImage zoomed = painted(fixture, QSize(1200, 1600));
  EXPECT_EQ(zoomed.pixelColor(250, 210), QColor(0, 0, 255));
  EXPECT_EQ(zoomed.pixelColor(125, 105), QColor(Qt::white));
  // The zoomed box picks characters at their new places.
  EXPECT_EQ(fixture.select({200, 202}, {298, 218}), "Hello");
}

TEST(PdfTextRenderBox3Test, TopExpansionMovesTextDownAndHitTestsFollow) {
  // The 20 on top goes into both the layout and the page rectangle, so the scale stays 1 and
  // "Hello" moves from y 100 to 120. The point (125, 125) then falls on its character 2, from x
  // 120 to 130.
  RenderBoxFixture fixture(sampleWords(), 20, QSizeF(600, 820));
  const auto position = fixture.box().getChartPosition({125, 125});
  ASSERT_TRUE(position);
  EXPECT_EQ(position->fragment, 0);
  EXPECT_EQ(position->character, 2);
  EXPECT_TRUE(fixture.box().isOnText({125, 125}));
  EXPECT_FALSE(fixture.box().isOnText({125, 105}));
  EXPECT_EQ(fixture.select({121, 121}, {129, 129}), "l");
}

TEST(PdfTextRenderBox3Test, OnTurnedPagesTheCharacterDrawnUnderAPointIsTheOneHit) {
  for (const PdfPageRotation turn : {PdfPageRotation::clockwise90, PdfPageRotation::clockwise180,
                                     PdfPageRotation::clockwise270}) {
    PdfTextRenderBoxes boxes;
    const auto page = std::make_shared<TextPage>(FakePageText::make(sampleWords()), turn);
    // Both rectangles take the size the turned page reports, so the scale is 1 and only the turn
    // is at work.
    const auto overlay = PdfPageTextOverlay3::create(
        {.selectables = &boxes, .page = page, .pageRect = QRectF(QPointF(), page->size()),
         .pageLayout = QRectF(QPointF(), page->size())});
    PdfTextRenderBox3& box = *boxes.at(1);
    // The third character of "Second", wherever the turn draws it.
    const PdfRect character = overlay->fragments()[2]->charRects()[2];
    // A round trip: the character goes to box coordinates and the centre of the result back to a
    // PDF point. If the two directions disagreed about the turn, the point would miss the
    // character it came from.
    const QPointF drawn = box.toBoxRect(character).center();
    const QPointF back = overlay->toPdfPoint(drawn, overlay->config().pageRect);
    EXPECT_TRUE(PdfPageTextOverlay3::pdfRectContains(character, back)) << int(turn);
    EXPECT_TRUE(box.isOnText(drawn)) << int(turn);
  }
}

TEST(PdfTextRenderBox3Test, ABoxOutlivingItsOverlayHasNoText) {
  RenderBoxFixture fixture;
  // This reference keeps the box alive after the map and the fixture have let go.
  const std::shared_ptr<PdfTextRenderBox3> box = fixture.boxes.at(1);
  fixture.boxes.clear();
  fixture.overlay.reset();
  // With the overlay in place this corner to corner drag would select all four words.
  box->handleTextSelectStartAndEnd({0, 0}, {600, 800});
  EXPECT_FALSE(box->selectionInfo().text);
  EXPECT_FALSE(box->ranges());
  EXPECT_FALSE(box->isOnText({125, 105}));
}

TEST(PdfTextRenderBox3Test, HoverOverTextAsksForOneRebuildPerChange) {
  RenderBoxFixture fixture;
  int rebuilds = 0;
  fixture.overlay->onRebuild = [&] { ++rebuilds; };
  fixture.overlay->onHover({125, 105});
  fixture.overlay->onHover({126, 106});
  ASSERT_TRUE(fixture.overlay->cursor());
  EXPECT_EQ(fixture.overlay->cursor()->shape(), Qt::IBeamCursor);
  fixture.overlay->onHover({300, 300});
  // One rebuild on entering the text and one on leaving it; the second point is still on "Hello"
  // and asks for none.
  EXPECT_EQ(rebuilds, 2);
  EXPECT_FALSE(fixture.overlay->cursor());
}

}  // namespace

/*
 * Follows the extraction tool's gestures from the press to what is stored: text selected across
 * pages, rectangles drawn with a rubber band, and existing extracts reshaped by a corner or a
 * handle. Tests open a view with show, aim through onPage and onLine, send pointer phases, and
 * then read the tool's data, the recorded bars and the stored content. The release of a reshaping
 * drag only starts the save, so settleSaves must come before the stored content is read. Reshaping
 * needs the card's content to be selected in the store first.
 */
#include "pages/study/state_machine/tool_auto_extract.h"

#include "tool_auto_extract_fixture.h"

#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace tool_auto_extract_fixture;

// Drags against the reading order. The selected text still runs from page 1 down to page 3, while
// the bar's anchors follow the pointer.
TEST_F(ToolAutoExtractTest, ADragFromPageThreeUpToPageOneSelectsBackToThePointerAndEndsTheBarThere) {
  show(0.3, 2, 420, QSize(700, 1000));
  // The text of all three pages is read below, so each of them must have its box by now.
  ASSERT_TRUE(boxOf(1) && boxOf(2) && boxOf(3));
  const QPointF press = onPage(onLine(10), 3);
  const QPointF release = onPage(onLine(40), 1);
  drag({press, onPage(onLine(20), 2), onPage(onLine(2), 2), release});

  EXPECT_EQ(data().currentState, AutoExtractState::none);
  EXPECT_TRUE(selectedText(1).contains("Line 41") && !selectedText(1).contains("Line 39"))
      << selectedText(1).left(40).toStdString();
  EXPECT_TRUE(selectedText(1).contains("Line 44"));
  EXPECT_TRUE(selectedText(2).contains("Chapter 2") && selectedText(2).contains("Line 44")) << "all of page 2";
  EXPECT_TRUE(selectedText(3).startsWith("Chapter 3"));
  EXPECT_TRUE(selectedText(3).contains("Line 9:") && !selectedText(3).contains("Line 11"));
  // One drag brings one bar; the moves in between bring none.
  ASSERT_EQ(bars->bars.size(), 1u);
  const auto& bar = bars->bars.back();
  EXPECT_EQ(bar.bar, "text");
  EXPECT_LT(std::abs(bar.end.y() - release.y()), 8) << "the end anchor is where the pointer ended";
  // The start anchor belongs to the press on page 3, although the selected text begins on page 1.
  EXPECT_GT(bar.start.y(), press.y() - 8);
  EXPECT_GT(bar.endHeight, 0);

  // Back down to page 2: page 1 no longer belongs to the selection.
  drag({press, onPage(onLine(20), 2), release, onPage(onLine(30), 2)});
  EXPECT_TRUE(selectedText(1).isEmpty());
  EXPECT_TRUE(selectedText(2).contains("Line 31") && !selectedText(2).contains("Line 29"));
}

// The selected text is the same whichever way the pointer went, so the bar's anchors have to keep
// the direction of the drag themselves.
TEST_F(ToolAutoExtractTest, AReleaseLeftOfThePressOnTheSameLineEndsTheBarAtTheSelectionStart) {
  show(1.5, 1, 150);
  const QPointF press = onPage(onLine(3, 300));
  // Not exactly level: a drag that stays on one pixel row selects nothing.
  const QPointF release = onPage(onLine(3, 100) + QPointF(0, 1));
  drag({press, onPage(onLine(3, 200)), release});
  ASSERT_EQ(bars->bars.size(), 1u);
  const auto& bar = bars->bars.back();
  EXPECT_LT(bar.end.x(), bar.start.x()) << "the end anchor is on the left, where the pointer is";
  EXPECT_LT(std::abs(bar.end.x() - release.x()), 20);
}

TEST_F(ToolAutoExtractTest, MouseAndPenStartAtOnceAFingerOnlyWhenHeldStillAndASecondPointerEndsTheGesture) {
  show(1.5, 1, 150);
  const QPointF onText = onPage(onLine(3));
  // Down and state check follow each other without a wait, since these kinds must not depend on
  // the hold timer. The release at the end of a round gives panning back before the next kind is
  // tried.
  for (const PointerKind kind : {PointerKind::mouse, PointerKind::stylus, PointerKind::invertedStylus}) {
    send(Phase::down, onText, 1, kind);
    EXPECT_EQ(data().currentState, AutoExtractState::textExtracting) << int(kind);
    EXPECT_FALSE(tool->isMagnifierShowing());
    EXPECT_TRUE(tool->shouldBlockPdfPan(0));
    EXPECT_FALSE(panEnabled());
    send(Phase::up, onText, 1, kind);
    EXPECT_TRUE(panEnabled());
  }
  // With no text under the point, the same press starts a rectangle instead of a text selection.
  const QPointF offText = onPage(QPointF(400, 50));
  send(Phase::down, offText, 1, PointerKind::mouse);
  EXPECT_EQ(data().currentState, AutoExtractState::rectExtracting);
  send(Phase::up, offText, 1, PointerKind::mouse);

  send(Phase::down, onText, 1, PointerKind::touch);
  EXPECT_EQ(data().currentState, AutoExtractState::none) << "a finger pans meanwhile";
  EXPECT_FALSE(tool->shouldBlockPdfPan(0));
  // Waits 150 ms past the hold time, so that the timer has had time to fire.
  QTest::qWait(ToolAutoExtract::touchHoldMs + 150);
  EXPECT_EQ(data().currentState, AutoExtractState::textExtracting);
  EXPECT_TRUE(tool->isMagnifierShowing()) << "a held finger gets the magnifier";
  // The same move would pan before the hold; now it extends the selection.
  send(Phase::move, onPage(onLine(5, 125)), 1, PointerKind::touch);
  EXPECT_FALSE(selectedText(1).isEmpty());

  // A second finger ends the selection: nothing stays selected or locked.
  send(Phase::down, onPage(onLine(8)), 2, PointerKind::touch);
  EXPECT_EQ(data().currentState, AutoExtractState::none);
  EXPECT_TRUE(selectedText(1).isEmpty());
  EXPECT_FALSE(tool->isMagnifierShowing());
  EXPECT_TRUE(panEnabled()) << "the viewer pans again once the gesture is gone";
  // Both fingers are lifted, so that the next press starts a gesture of its own and does not count
  // as another second finger.
  send(Phase::up, onPage(onLine(8)), 2, PointerKind::touch);
  send(Phase::up, onPage(onLine(5)), 1, PointerKind::touch);

  send(Phase::down, onText, 1, PointerKind::touch);
  // The 12 pixels are moved before the hold time is over. Waiting the whole time afterwards shows
  // that the hold no longer starts anything, and not just that it has yet to do so.
  send(Phase::move, onText + QPointF(0, 12), 1, PointerKind::touch);
  QTest::qWait(ToolAutoExtract::touchHoldMs + 150);
  EXPECT_EQ(data().currentState, AutoExtractState::none) << "a finger that moved pans and starts nothing";
  send(Phase::up, onText + QPointF(0, 12), 1, PointerKind::touch);

  send(Phase::down, onText, 1, PointerKind::mouse);
  // Leaves with the button still down, so no release can give panning back.
  tool->leave();
  EXPECT_TRUE(panEnabled()) << "a tool left in the middle of a gesture lets the next one pan";
}

// The band is cut where the pages meet, and each piece is measured from the top left of its own
// page. The gap's margins count too, which is why a piece can reach beyond its page.
TEST_F(ToolAutoExtractTest, ARectangleFromPageTwoIntoPageThreeGivesOnePieceOnEachInPageCoordinates) {
  show(0.5, 2, 800);
  // Both pages the band crosses are laid out before it is drawn.
  ASSERT_TRUE(waitUntil([&] { return boxOf(2) != nullptr && boxOf(3) != nullptr; }, 10000));
  const QPointF press = onPage(QPointF(20, 400), 2);
  const QPointF release = onPage(QPointF(300, 400), 3);
  // A press on text would start a text selection, and the test would never get a rectangle.
  ASSERT_FALSE(boxOf(2)->isOnText(press));
  drag({press, onPage(QPointF(200, 700), 2), release});

  EXPECT_EQ(data().currentState, AutoExtractState::rectExtracting) << "the rectangle waits for its bar";
  ASSERT_TRUE(data().pendingCard);
  const DocCardContent& content = data().pendingCard->contents.front()->content;
  EXPECT_EQ(content.type, EPickType::rectangleExtract);
  EXPECT_EQ(content.color, 0xFFEF9A9A);
  EXPECT_EQ(content.extractDisplayStyle, EExtractDisplayStyle::borderFill);
  ASSERT_EQ(content.rectExtractData.size(), 2u);
  // The pieces come in page order, the upper page first.
  const RectExtractData& second = content.rectExtractData[0];
  const RectExtractData& third = content.rectExtractData[1];
  EXPECT_EQ(second.pageNumber, 2);
  EXPECT_EQ(third.pageNumber, 3);
  ASSERT_EQ(second.rect.size(), 1u);
  ASSERT_EQ(third.rect.size(), 1u);
  const auto near = [](double a, double b) { return std::abs(a - b) < 0.5; };
  EXPECT_TRUE(near(second.rect[0].offset.x(), 20) && near(second.rect[0].offset.y(), 400))
      << second.rect[0].offset.x() << "," << second.rect[0].offset.y();
  // From x 20 to x 300 makes 280 points.
  EXPECT_TRUE(near(second.rect[0].width, 280));
  // The page is 842 points high: 442 are left below y 400, and the margin of 10 makes it 452.
  EXPECT_TRUE(near(second.rect[0].height, 842 - 400 + 10)) << "down to the end of page 2's bottom margin";
  EXPECT_TRUE(near(third.rect[0].offset.y(), -10)) << "from the top of page 3's top margin";
  // Starts 10 points above the page and ends at y 400, so it is 410 high.
  EXPECT_TRUE(near(third.rect[0].height, 410));

  ASSERT_EQ(bars->bars.size(), 1u);
  const auto& bar = bars->bars.back();
  EXPECT_EQ(bar.bar, "rect");
  EXPECT_GT(bar.end.x(), bar.start.x()) << "dragged down and right, the end anchor is on the right";
  EXPECT_DOUBLE_EQ(bar.endHeight, ToolAutoExtract::markerLength);
  EXPECT_LT(std::abs(bar.end.y() - (release.y() - 20)), 1) << "the right marker stands on the bottom edge";

  // Calls the conversion directly with a band that starts 50 above the document's origin. Its
  // lower edge is on page 2, yet the result must be empty, because the page is looked up from the
  // top edge.
  ToolData above(scene.controller);
  above.rectStart = QPointF(100, -50);
  above.rectEnd = scene.controller->defaultToDocument(QPointF(300, 400), 2);
  EXPECT_TRUE(tool->_getRectExtractData(*scene.controller, above).empty()) << "a top edge on no page";
}

TEST_F(ToolAutoExtractTest, RectangleJpegsAre400PixelsAcrossBetweenTwoAndFivePixelsPerPointAndStackedInOne) {
  show(1, 1, 400);
  const auto jpeg = [&](std::vector<RectExtractData> rects) {
    // A render without bytes becomes a null image, which the check for page 9 relies on.
    const auto bytes = wait(RectExtractImageHelper::renderRectExtractJpgBytes(*scene.controller, std::move(rects)));
    return bytes ? QImage::fromData(*bytes, "JPG") : QImage();
  };
  const auto piece = [](qint64 page, double width, double height) {
    return RectExtractData{{{page, QPointF(60, 100), width, height}}, page};
  };
  const struct {
    double width;
    // The scale aims at 400 pixels and is held between 2 and 5 pixels per point. A width of 100
    // gets 4 and gives 400; 50 would need 8, gets 5 and gives 250; 300 would need 1.33, gets 2 and
    // gives 600.
    int pixels;
  } widths[] = {{100, 400}, {50, 250}, {300, 600}};
  for (const auto& [width, pixels] : widths) {
    const QImage image = jpeg({piece(1, width, 40)});
    EXPECT_EQ(image.width(), pixels) << width;
    // Height uses the same scale as width: 40 points become 160, 200 and 80 pixels.
    EXPECT_EQ(image.height(), int(40 * pixels / width)) << width;
  }
  // The second piece, 200 wide at 2 px/pt, is scaled to the first's 400.
  const QImage stacked = jpeg({piece(1, 100, 40), piece(2, 200, 100)});
  EXPECT_EQ(stacked.width(), 400);
  // The first piece is 40 points at 4 pixels each, the second 100 points at 2, so 360 rows in all;
  // one row is allowed for rounding.
  EXPECT_NEAR(stacked.height(), 160 + 200, 1);
  EXPECT_TRUE(jpeg({piece(9, 100, 40)}).isNull()) << "no page renders, no picture";

  // Twelve images of 6000 rows make 72000, more than the 65535 that a JPEG's 16-bit height field
  // can hold, so the result has to be scaled down.
  const std::vector<QImage> tall(12, QImage(8, 6000, QImage::Format_RGB32));
  const QImage fitted = RectExtractImageHelper::combineImages(tall, 8);
  EXPECT_LE(fitted.height(), RectExtractImageHelper::maxJpegSide) << "a JPEG cannot be taller";
  EXPECT_TRUE(RectExtractImageHelper::encodeJpeg(fitted));
}

// A corner drag changes the database row and the picture file together, so the undo has to bring
// both back.
TEST_F(ToolAutoExtractTest, ACornerDragRewritesThePiecesAndThePictureAsOneUndoStep) {
  show(1, 1, 400);
  {
    QFile file(scene.folder + "/pic.jpg");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Not a JPEG at all: the bytes only have to be recognisable when the undo puts them back.
    file.write("old picture");
  }
  DocCardContent content{.id = "rect", .type = EPickType::rectangleExtract, .pickText = "old text",
                         .extractPicture = "pic.jpg"};
  // A rectangle at (100, 200), 150 by 100, has its bottom-right corner at (250, 300), where the
  // drag takes hold.
  content.rectExtractData = {{{{1, QPointF(100, 200), 150, 100}}, 1}};
  const auto card = addCard("card", content);
  store->setSelection(card, card->contents.front());
  const QPointF corner = onPage(QPointF(250, 300));  // the bottom-right corner
  // Aimed in page points, so that the drag does not depend on the zoom.
  drag({corner, onPage(QPointF(270, 315)), onPage(QPointF(290, 330))});
  settleSaves();

  const auto stored = storedContent("rect");
  ASSERT_TRUE(stored);
  ASSERT_EQ(stored->rectExtractData.size(), 1u);
  // The corner went 40 to the right and 30 down: 150 becomes 190 and 100 becomes 130.
  EXPECT_NEAR(stored->rectExtractData[0].rect[0].width, 190, 0.5);
  EXPECT_NEAR(stored->rectExtractData[0].rect[0].height, 130, 0.5);
  EXPECT_TRUE(stored->pickText.isEmpty());
  QFile picture(scene.folder + "/pic.jpg");
  ASSERT_TRUE(picture.open(QIODevice::ReadOnly));
  const QImage written = QImage::fromData(picture.readAll(), "JPG");
  // Closed before the undo writes the file, and opened anew afterwards to read the restored bytes
  // from the start.
  picture.close();
  EXPECT_EQ(written.width(), 400) << "190 points at 400/190 pixels per point";
  ASSERT_FALSE(bars->bars.empty());
  EXPECT_EQ(bars->bars.back().bar, "card") << "the card's bar comes back";

  ASSERT_TRUE(wait(commands->commandUndoAsync()));
  EXPECT_NEAR(storedContent("rect")->rectExtractData[0].rect[0].width, 150, 0.01);
  EXPECT_EQ(storedContent("rect")->pickText, "old text");
  ASSERT_TRUE(picture.open(QIODevice::ReadOnly));
  EXPECT_EQ(picture.readAll(), "old picture");
}

// Makes the same drag fail in three ways, one after the other on the same card, which works
// because a failed drag leaves the card as it was.
TEST_F(ToolAutoExtractTest, ACornerDragWhosePictureCannotBeMadeOrWrittenChangesNothing) {
  show(1, 1, 400);
  DocCardContent content{.id = "rect", .type = EPickType::rectangleExtract, .pickText = "old text",
                         .extractPicture = "../outside.jpg"};
  content.rectExtractData = {{{{1, QPointF(100, 200), 150, 100}}, 1}};
  const auto card = addCard("card", content);
  store->setSelection(card, card->contents.front());
  const QPointF corner = onPage(QPointF(250, 300));
  drag({corner, corner + QPointF(40, 30)});
  settleSaves();
  // Looks at the stored row and at the card in memory, since a drag that was only half taken back
  // would show in one of them.
  const auto expectUnchanged = [&](const char* when) {
    EXPECT_NEAR(storedContent("rect")->rectExtractData[0].rect[0].width, 150, 0.01) << when;
    EXPECT_EQ(storedContent("rect")->pickText, "old text") << when;
    EXPECT_NEAR(card->contents.front()->content.rectExtractData[0].rect[0].width, 150, 0.01) << when;
    EXPECT_EQ(card->contents.front()->content.pickText, "old text") << when;
  };
  expectUnchanged("a picture name outside the study set's folder");
  EXPECT_FALSE(QFile::exists(scene.folder + "/../outside.jpg"));

  // The name is a usable one from here on, so only the renderer can stop the next two drags.
  card->contents.front()->content.extractPicture = "pic.jpg";
  tool->renderRectExtractJpg = [](PdfViewerController&, std::vector<RectExtractData>)
      -> QCoro::Task<std::optional<QByteArray>> { co_return std::nullopt; };
  drag({corner, corner + QPointF(40, 30)});
  settleSaves();
  expectUnchanged("a picture that cannot be rendered");
  // The co_return after the throw is never reached, but it makes the lambda a coroutine. The
  // exception is therefore kept in the task and comes out when the task is awaited, not when the
  // function is called.
  tool->renderRectExtractJpg = [](PdfViewerController&, std::vector<RectExtractData>)
      -> QCoro::Task<std::optional<QByteArray>> { throw std::runtime_error("no page"); co_return std::nullopt; };
  drag({corner, corner + QPointF(40, 30)});
  settleSaves();
  expectUnchanged("a render that fails");
  EXPECT_FALSE(QFile::exists(scene.folder + "/pic.jpg"));
  ASSERT_FALSE(bars->bars.empty());
  EXPECT_EQ(bars->bars.back().bar, "card") << "the old rectangle and its bar come back";
}

// Saving and showing the bar are separate: a newer interaction cancels the second but must not
// lose the first.
TEST_F(ToolAutoExtractTest, ACornerDragOvertakenByAnotherInteractionIsStoredButBringsNoBarBack) {
  show(1, 1, 400);
  DocCardContent content{.id = "rect", .type = EPickType::rectangleExtract, .pickText = "old text"};
  content.rectExtractData = {{{{1, QPointF(100, 200), 150, 100}}, 1}};
  const auto card = addCard("card", content);
  store->setSelection(card, card->contents.front());
  // Emptied here so that a bar recorded later could only come from the drag's end.
  bars->bars.clear();
  const QPointF corner = onPage(QPointF(250, 300));
  send(Phase::down, corner);
  send(Phase::move, onPage(QPointF(290, 330)));
  send(Phase::up, onPage(QPointF(290, 330)));
  // Comes after the release but before settleSaves, so the save is still pending when the
  // interaction is overtaken.
  continuous->invalidateInteraction();  // as a press during continuous extraction does
  settleSaves();
  EXPECT_NEAR(storedContent("rect")->rectExtractData[0].rect[0].width, 190, 0.5) << "the save is done";
  EXPECT_TRUE(bars->bars.empty()) << "but the bar of a superseded interaction stays away";
}

TEST_F(ToolAutoExtractTest, DraggingTheEndHandleOfATextExtractStoresTheNewRangeAndAStillPressChangesNothing) {
  show(1.5, 1, 150);
  // Select line 3 up to its end with the tool, then store it as a card.
  drag({onPage(onLine(3, 52)), onPage(onLine(3, 150) + QPointF(0, 1))});
  const SelectionInfo info = boxOf(1)->selectionInfo();
  ASSERT_TRUE(info.text && info.firstCharRect && info.lastCharRect);
  const auto page = scene.controller->logicalPages().front();
  DocCardContent content{.id = "text", .type = EPickType::textExtract, .pickText = *info.text};
  TextExtractData piece{.text = *info.text, .pageNumber = 1};
  // The selection gives PDF rectangles; toRect needs the page to turn them into the page
  // coordinates an extract is stored in.
  for (const PdfRect& rect : info.bounds) piece.bounds.push_back(rect.toRect(*page));
  piece.firstCharRect = info.firstCharRect->toRect(*page);
  piece.lastChartRect = info.lastCharRect->toRect(*page);
  content.textExtractData = {piece};
  const auto card = addCard("card", content);
  store->setSelection(card, card->contents.front());
  bars->bars.clear();

  // The end handle is gripped at the right edge of the last line's rectangle, halfway up.
  const QPointF endHandle = onPage(QPointF(piece.bounds.back().right(), piece.bounds.back().center().y()));
  send(Phase::down, endHandle);
  EXPECT_EQ(data().currentState, AutoExtractState::draggingTextExtract);
  send(Phase::up, endHandle);
  settleSaves();
  EXPECT_EQ(storedContent("text")->pickText, *info.text) << "a press without a move changes nothing";
  // The press took the bar away, so it has to return even when nothing was changed.
  ASSERT_EQ(bars->bars.size(), 1u);
  EXPECT_EQ(bars->bars.back().bar, "card");

  drag({endHandle, onPage(onLine(4, 200)), onPage(onLine(5, 200))});
  settleSaves();
  const auto stored = storedContent("text");
  // Only the end moves. The start stays fixed, so the new text must begin with the old one.
  EXPECT_TRUE(stored->pickText.startsWith(*info.text)) << stored->pickText.toStdString();
  EXPECT_TRUE(stored->pickText.contains("Line 4") && stored->pickText.contains("Line 5"));
  EXPECT_EQ(data().currentState, AutoExtractState::none);
}

// Compares pixels of a real screenshot, because the order of the layers and the way they are
// blended cannot be read from the tool's data.
TEST_F(ToolAutoExtractTest, TheSelectedExtractLiesUnderTheTextWithItsHandlesAndTheRubberBandOverIt) {
  show(1.5, 1, 150);
  DocCardContent content{.id = "text", .type = EPickType::textExtract, .color = 0xFFFFF59D, .pickText = "x"};
  // The line covers x 50 to 470 and y 130 to 142. The handles' dots are looked for 12 points above
  // its top at the left end, y 118, and 12 below its bottom at the right end, y 154.
  content.textExtractData = {{.text = "x", .bounds = {QRectF(50, 130, 420, 12)}, .pageNumber = 1,
                              .firstCharRect = QRectF(50, 130, 5, 12), .lastChartRect = QRectF(465, 130, 5, 12)}};
  const auto card = addCard("card", content);
  store->setSelection(card, card->contents.front());
  // The button stays down until after the screenshot, since the band is drawn while it is being
  // dragged.
  send(Phase::down, onPage(QPointF(350, 40)));
  send(Phase::move, onPage(QPointF(520, 90)));
  ASSERT_EQ(data().currentState, AutoExtractState::rectExtracting);
  scene.settle();
  const QImage shot = tk::test::screenshot(*view, "tool_auto_extract_highlight");
  tk::test::saveShotsAtEachRatio(*view, "tool_auto_extract_highlight");
  // The pixels of a few screen points around a page point.
  const auto around = [&](QPointF pagePoint) {
    const QPoint centre = view->mapFromGlobal(onPage(pagePoint).toPoint());
    std::vector<QRgb> pixels;
    for (int dy = -2; dy <= 2; ++dy)
      for (int dx = -2; dx <= 2; ++dx) pixels.push_back(shot.pixel(centre + QPoint(dx, dy)));
    return pixels;
  };
  // One matching pixel among the 25 is enough, which allows for smoothed edges and for rounding to
  // whole pixels.
  const auto shows = [&](QPointF pagePoint, QRgb colour, int tolerance) {
    const auto pixels = around(pagePoint);
    return std::any_of(pixels.begin(), pixels.end(),
                       [&](QRgb pixel) { return tk::test::near(pixel, QColor::fromRgba(colour), tolerance); });
  };
  EXPECT_TRUE(shows(QPointF(49.5, 118), ToolAutoExtract::handleColor, 30)) << "the start handle's dot";
  EXPECT_TRUE(shows(QPointF(470.5, 154), ToolAutoExtract::handleColor, 30)) << "the end handle's dot";
  // x 435 is halfway between the band's sides at 350 and 520, away from its corners.
  EXPECT_TRUE(shows(QPointF(435, 40), ToolAutoExtract::rubberBandColor, 30)) << "the rubber band's top edge";
  const QColor fill = QColor::fromRgb(around(QPointF(440, 136)).front());
  EXPECT_GT(fill.red(), 200);
  // The fill colour has red 255 and blue 157, a difference of 98, so 40 leaves room for blending.
  EXPECT_LT(fill.blue(), fill.red() - 40) << "the yellow fill beyond the line's last word";
  int darkest = 255;
  // Samples from x 52 to 88 in steps of 2 and keeps the darkest pixel, because a single spot could
  // fall between two letters.
  for (double x = 52; x < 90; x += 2)
    for (const QRgb pixel : around(QPointF(x, 137))) darkest = std::min(darkest, qGray(pixel));
  EXPECT_LT(darkest, 110) << "multiplied under the text, the glyphs stay dark";
  send(Phase::up, onPage(QPointF(520, 90)));

  // The dark theme screens the emphasis; the handles keep their colour.
  view.reset();
  // The store still has the card selected, so the new view draws its handles without further
  // setup.
  show(1.5, 1, 150, QSize(700, 900), true);
  send(Phase::down, onPage(QPointF(350, 40)));
  send(Phase::move, onPage(QPointF(520, 90)));
  scene.settle();
  tk::test::saveShotsAtEachRatio(*view, "tool_auto_extract_highlight_dark");
  const QImage dark = tk::test::screenshot(*view, "tool_auto_extract_highlight_dark");
  const QPoint dot = view->mapFromGlobal(onPage(QPointF(49.5, 118)).toPoint());
  EXPECT_TRUE(tk::test::near(dark.pixel(dot), QColor::fromRgba(ToolAutoExtract::handleColor), 40));
  send(Phase::up, onPage(QPointF(520, 90)));
}

}  // namespace

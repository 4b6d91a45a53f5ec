/*
 * Exercises the commands that change a stored card or content in place: text and links, rectangle
 * data and picture, display style, typed text, colour, canvas size and content order. Each is
 * built with its new value, executed and mostly undone, and the tests read the live content, the
 * links' container lists and the calls the fakes logged. Several tests make a link step fail or
 * name a missing target, where the old state must remain. The last fixture adds a real picture
 * file to check the bytes an undo restores.
 */
#include "database/models/study_set.h"
#include "fake_card_controller.h"
#include "fake_hyper_link_controller.h"
#include "fake_mind_map_controller.h"
#include "pages/command/command_reorder_card_contents.h"
#include "pages/command/command_update_canvas_content_size.h"
#include "pages/command/command_update_card_color.h"
#include "pages/command/command_update_content_data.h"
#include "pages/command/command_update_content_extract_style.h"
#include "pages/command/command_update_rect_extract_data.h"
#include "pages/command/command_update_text_input_content.h"
#include "registered_fake.h"
#include "support/run_task.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

using tk::test::run;

const QString kStudySet = QStringLiteral("0e6c1d2a-3b4f-4a5e-8c7d-9f0a1b2c3d4e");

class CardUpdateCommandsTest : public ::testing::Test {
 protected:
  CardUpdateCommandsTest() {
    card = cards->addCard("card", {"a", "b"});
    content = card->contents.front();
    cardNode = mindMaps->addNode("node", "card");
  }

  // Refers to the live content "a", the same object the controller holds, so a read after a
  // command shows what the command wrote.
  DocCardContent& stored() { return content->content; }

  RegisteredFake<PdfCardController, FakeCardController> cards;
  RegisteredFake<MindMapController, FakeMindMapController> mindMaps;
  RegisteredFake<HyperLinkController, FakeHyperLinkController> links;
  std::shared_ptr<DocCardWithDetail> card;
  std::shared_ptr<DocCardContentEx> content;
  std::shared_ptr<MindNode> cardNode;
};

TEST_F(CardUpdateCommandsTest, ContentDataMovesTheContentBetweenItsLinksAndBack) {
  stored().pickText = "old";
  stored().includeHyperLinks = {"kept", "dropped"};
  links->addLink("kept", "card", {"a"});
  links->addLink("dropped", "card", {"a"});
  links->addLink("added", "card");
  // The new list keeps "kept", adds "added" and leaves out "dropped". So only two links change:
  // "added" gains the content "a" and "dropped" loses it, and the undo reverses both.
  CommandUpdateContentData command("doc", "card", "a", {}, "new", {"kept", "added"});
  ASSERT_TRUE(run(command.excuteAsync()));
  EXPECT_EQ(stored().pickText, "new");
  EXPECT_EQ(links->links["added"]->containerCardContents, QStringList({"a"}));
  EXPECT_TRUE(links->links["dropped"]->containerCardContents.isEmpty());
  // The exact list matters: the node showing the card is measured once, then laid out once, in
  // that order.
  EXPECT_EQ(mindMaps->calls, QStringList({"measure:node", "layout:node"}));
  ASSERT_TRUE(run(command.undoAsync()));
  EXPECT_EQ(stored().pickText, "old");
  EXPECT_EQ(stored().includeHyperLinks, QStringList({"kept", "dropped"}));
  EXPECT_TRUE(links->links["added"]->containerCardContents.isEmpty());
  EXPECT_EQ(links->links["dropped"]->containerCardContents, QStringList({"a"}));
}

TEST_F(CardUpdateCommandsTest, AFailedLinkStepTakesBackTheLinksDoneAndTheData) {
  stored().pickText = "old";
  stored().includeHyperLinks = {"dropped"};
  links->addLink("dropped", "card", {"a"});
  links->addLink("added", "card");
  // Only the removal from "dropped" is refused; joining "added" works. The command must therefore
  // leave "added" again and restore the text and the link list, so that content and links still
  // agree.
  links->refused = {"removeContainer:dropped"};
  EXPECT_FALSE(run(CommandUpdateContentData("doc", "card", "a", {}, "new", {"added"}).excuteAsync()));
  EXPECT_TRUE(links->links["added"]->containerCardContents.isEmpty());
  EXPECT_EQ(links->links["dropped"]->containerCardContents, QStringList({"a"}));
  EXPECT_EQ(stored().pickText, "old");
  EXPECT_EQ(stored().includeHyperLinks, QStringList({"dropped"}));
}

TEST_F(CardUpdateCommandsTest, AnUndoWhoseLinkStepFailsKeepsTheNewDataAndLinks) {
  stored().pickText = "old";
  stored().includeHyperLinks = {"dropped"};
  links->addLink("dropped", "card", {"a"});
  links->addLink("added", "card");
  CommandUpdateContentData command("doc", "card", "a", {}, "new", {"added"});
  ASSERT_TRUE(run(command.excuteAsync()));
  // Set after the execute, so only the undo fails, when "a" should return to "dropped". A failed
  // undo must leave the executed state whole, with new text and new links, not a mixture of both.
  links->refused = {"addContainer:dropped"};
  EXPECT_FALSE(run(command.undoAsync()));
  EXPECT_EQ(stored().pickText, "new");
  EXPECT_EQ(stored().includeHyperLinks, QStringList({"added"}));
  EXPECT_EQ(links->links["added"]->containerCardContents, QStringList({"a"}));
  EXPECT_TRUE(links->links["dropped"]->containerCardContents.isEmpty());
}

TEST_F(CardUpdateCommandsTest, MissingCardOrContentFailsBeforeAnyWrite) {
  EXPECT_FALSE(run(CommandUpdateContentData("doc", "other", "a", {}, "x", {}).excuteAsync()));
  EXPECT_FALSE(run(CommandUpdateContentData("doc", "card", "z", {}, "x", {}).excuteAsync()));
  EXPECT_FALSE(run(CommandUpdateRectExtractData("doc", "card", "z", {}, {}, std::nullopt).excuteAsync()));
  EXPECT_FALSE(run(CommandUpdateContentExtractStyle("z", std::nullopt).excuteAsync()));
  EXPECT_FALSE(run(CommandUpdateCardColor("other", 1).excuteAsync()));
  // One check covers all five commands above: none of them may call the card controller before it
  // has found its card or content.
  EXPECT_TRUE(cards->calls.isEmpty());
}

TEST_F(CardUpdateCommandsTest, RectReCutEmptiesThePickTextAndUndoBringsEverythingBack) {
  stored().pickText = "old text";
  stored().position = "old position";
  stored().rectExtractData = {RectExtractData{}};
  CommandUpdateRectExtractData command("doc", "card", "a", {RectExtractData{}, RectExtractData{}}, {}, "new position");
  // Read after the command is built, so the growth checked below comes from the execute. The test
  // asks only for a larger number, not for a certain step.
  const qint64 version = content->version.value();
  ASSERT_TRUE(run(command.excuteAsync()));
  EXPECT_TRUE(stored().pickText.isEmpty());
  EXPECT_EQ(stored().position, "new position");
  EXPECT_EQ(stored().rectExtractData.size(), 2u);
  EXPECT_GT(content->version.value(), version);
  ASSERT_TRUE(run(command.undoAsync()));
  EXPECT_EQ(stored().pickText, "old text");
  EXPECT_EQ(stored().position, "old position");
  EXPECT_EQ(stored().rectExtractData.size(), 1u);
}

TEST_F(CardUpdateCommandsTest, SuppliedOldValuesAreWhatUndoWrites) {
  stored().pickText = "stored";
  // The content holds "stored" and no rectangles, while the supplied old values say "supplied" and
  // three rectangles. Undo writes the supplied ones, so a caller that passes them decides what
  // comes back.
  CommandUpdateRectExtractData command("doc", "card", "a", {}, {}, std::nullopt,
                                       {.rectExtractData = std::vector<RectExtractData>(3), .pickText = "supplied"});
  ASSERT_TRUE(run(command.excuteAsync()));
  ASSERT_TRUE(run(command.undoAsync()));
  EXPECT_EQ(stored().pickText, "supplied");
  EXPECT_EQ(stored().rectExtractData.size(), 3u);
}

TEST_F(CardUpdateCommandsTest, ExtractStyleAndTypedTextRestoreTheirOldValues) {
  stored().extractDisplayStyle = EExtractDisplayStyle::fill;
  // An empty optional is a value of its own here: it clears the style and does not mean "leave as
  // it is".
  CommandUpdateContentExtractStyle style("a", std::nullopt);
  ASSERT_TRUE(run(style.excuteAsync()));
  EXPECT_FALSE(stored().extractDisplayStyle.has_value());
  ASSERT_TRUE(run(style.undoAsync()));
  EXPECT_EQ(stored().extractDisplayStyle, EExtractDisplayStyle::fill);

  // "a" was not created as a text input, so the command refuses it. The success case needs a card
  // made with that type.
  EXPECT_FALSE(run(CommandUpdateTextInputContent("a", "x", "{}").excuteAsync()));
  const auto typed = cards->addCard("typed", {"t"}, EPickType::textInput)->contents.front();
  typed->content.pickText = "before";
  CommandUpdateTextInputContent text("t", "after", "[]");
  ASSERT_TRUE(run(text.excuteAsync()));
  EXPECT_EQ(typed->content.pickText, "after");
  ASSERT_TRUE(run(text.undoAsync()));
  EXPECT_EQ(typed->content.pickText, "before");
}

TEST_F(CardUpdateCommandsTest, CardColourUndoGivesEachContentItsOwnColour) {
  // Card and contents start with three different colours, so an undo that painted everything in
  // the card's old colour would fail. The execute gives both contents the new colour and raises
  // the mind map's line revision once.
  card->contents[0]->content.color = 0xff000001;
  card->contents[1]->content.color = 0xff000002;
  card->card.color = 0xff000003;
  CommandUpdateCardColor command("card", 0xffabcdef);
  ASSERT_TRUE(run(command.excuteAsync()));
  for (const auto& each : card->contents) EXPECT_EQ(each->content.color, 0xffabcdefu);
  EXPECT_EQ(mindMaps->lineRevisionValue.value(), 1);
  ASSERT_TRUE(run(command.undoAsync()));
  EXPECT_EQ(card->card.color, 0xff000003u);
  EXPECT_EQ(card->contents[0]->content.color, 0xff000001u);
  EXPECT_EQ(card->contents[1]->content.color, 0xff000002u);
}

TEST_F(CardUpdateCommandsTest, CanvasSizeIsForCanvasContentsAndUndoWritesThePreviousSize) {
  EXPECT_FALSE(run(CommandUpdateCanvasContentSize("a", QSizeF(100, 200), QSizeF(100, 100)).excuteAsync()));
  const auto canvas = cards->addCard("drawn", {"c"}, EPickType::canvas)->contents.front();
  mindMaps->addNode("drawnNode", "drawn");
  // The new size comes first and the previous one second, so execute gives 100 by 200 and undo
  // writes 100 by 100.
  CommandUpdateCanvasContentSize command("c", QSizeF(100, 200), QSizeF(100, 100));
  ASSERT_TRUE(run(command.excuteAsync()));
  EXPECT_EQ(resolveCardCanvasContentSize(canvas->content), QSizeF(100, 200));
  EXPECT_EQ(mindMaps->calls, QStringList({"measure:drawnNode", "layout:drawnNode"}));
  ASSERT_TRUE(run(command.undoAsync()));
  EXPECT_EQ(resolveCardCanvasContentSize(canvas->content), QSizeF(100, 100));
}

TEST_F(CardUpdateCommandsTest, ReorderAndItsUndoRemeasureTheCardsNode) {
  CommandReorderCardContents command("card", {"b", "a"}, {"a", "b"});
  ASSERT_TRUE(run(command.excuteAsync()));
  EXPECT_EQ(card->card.contentIds, QStringList({"b", "a"}));
  ASSERT_TRUE(run(command.undoAsync()));
  EXPECT_EQ(card->card.contentIds, QStringList({"a", "b"}));
  EXPECT_EQ(mindMaps->calls.count("measure:node"), 2);
  // One id cannot be an order of two contents, so the command refuses. The count stays at 2, one
  // for the execute and one for the undo, which shows that the refused call measured nothing.
  EXPECT_FALSE(run(CommandReorderCardContents("card", {"a"}, {"a", "b"}).excuteAsync()));
  EXPECT_EQ(mindMaps->calls.count("measure:node"), 2);
}

class RectExtractPictureTest : public CardUpdateCommandsTest {
 protected:
  // The base constructor has already stored the content, so it can be changed here. Dereferencing
  // the resolved path in picturePath depends on extractPicture being set.
  void SetUp() override {
    stored().studysetId = kStudySet;
    stored().extractPicture = "extract.png";
  }
  QString picturePath() {
    const QString folder = run(StudySet{.id = kStudySet, .name = {}, .dir = {}}.directoryAsync());
    return *stored().resolveExtractPicturePath(folder);
  }
  // Opening a file for writing does not create its folders, so they are made first. The file is
  // closed when the function returns, which puts the bytes on disk before a command reads them.
  void writePicture(const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(picturePath()).absolutePath());
    QFile file(picturePath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
  }
  // A missing file and an empty one both give an empty array, so the test asks separately whether
  // the file exists.
  QByteArray readPicture() {
    QFile file(picturePath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }
};

TEST_F(RectExtractPictureTest, UndoRestoresTheExactBytesOrRemovesANewFile) {
  for (const bool existedBefore : {true, false}) {
    SCOPED_TRACE(existedBefore);
    // The path is the same in both passes, and the first one ends with "before" restored on disk.
    // Without this removal the second pass would not start without a file, and the undo would have
    // no reason to delete "after".
    QFile::remove(picturePath());
    if (existedBefore) writePicture("before");
    CommandUpdateRectExtractData command("doc", "card", "a", {}, "after", std::nullopt);
    ASSERT_TRUE(run(command.excuteAsync()));
    EXPECT_EQ(readPicture(), "after");
    ASSERT_TRUE(run(command.undoAsync()));
    EXPECT_EQ(QFile::exists(picturePath()), existedBefore);
    if (existedBefore) EXPECT_EQ(readPicture(), "before");
  }
  // Clears the fixed path once more, so a picture left by a failed expectation does not stay on
  // disk.
  QFile::remove(picturePath());
}

}  // namespace

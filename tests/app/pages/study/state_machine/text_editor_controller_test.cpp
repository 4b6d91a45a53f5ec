/*
 * Checks a text editor from its key handling down to its layout, along with the stored style
 * preference and the style toolbar. Most editor tests send key, input method or pointer events
 * straight to the controller and read back its characters, caret, selection and notifications; one
 * goes through the overlay widget. Tests of held keys and blinking replace the clock with timers
 * moved by hand. The layout tests edit a text step by step and compare the result with the same
 * text laid out afresh.
 */
#include "folira/canvas_text_editor/text_editor_controller.h"

#include "folira/canvas_text_editor/text_length_limit.h"

#include "controllers/text_style_preference_controller.h"
#include "pages/study/state_machine/text_editor_layout.h"
#include "pages/study/state_machine/text_editor_overlay.h"
#include "pages/study/study_detail_notice.h"
#include "pages/study/style_toolbar.h"
#include "support/manual_timers.h"
#include "support/temporary_data_directory.h"
#include "utils/pdf_ex_paragraph.h"

#include <QInputMethodEvent>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QTextLine>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>

namespace {

// The two styles differ in size as well as colour, so a character given the wrong one also changes
// the layout.
const TextStyle red{.fontSize = 20.0, .color = 0xFFFF0000u};
const TextStyle blue{.fontSize = 12.0, .color = 0xFF0000FFu};

QString textOf(const TextEditorController& controller) { return controller.plainText(); }

// Sends a key press with no release after it. Tests that need the release or an automatic repeat
// use send instead.
void press(TextEditorController& controller, int key, const QString& text = {},
           Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QKeyEvent event(QEvent::KeyPress, key, modifiers, text);
  controller.handleFocusKeyEvent(event);
}

TEST(TextEditorControllerTest, TypingInsertsGraphemesInTheTypingStyleAndKeysEditAtTheCaret) {
  TextEditorController controller(red);
  controller.setEditingTextObject({{QStringLiteral("ab"), blue}}, QSizeF(200, 24));
  EXPECT_EQ(controller.caret(), 2);
  EXPECT_EQ(controller.currentTextStyle(), blue) << "the typing style follows the character before the caret";
  // From "ab" with the caret at 2: Left goes to 1, x gives "axb", Home and Delete leave "xb", End
  // and Backspace leave "x". The x is blue because it was typed after the blue a.
  press(controller, Qt::Key_Left);
  press(controller, Qt::Key_X, "x");
  press(controller, Qt::Key_Home);
  EXPECT_EQ(controller.currentTextStyle(), red) << "at the start the chosen style is typed";
  press(controller, Qt::Key_Delete);
  press(controller, Qt::Key_End);
  press(controller, Qt::Key_Backspace);
  EXPECT_EQ(textOf(controller), "x");
  ASSERT_EQ(controller.characters().size(), 1u);
  EXPECT_EQ(controller.characters()[0].style, blue);
  controller.insertText(QStringLiteral("👍🏽é"));
  EXPECT_EQ(controller.characters().size(), 3u) << "an emoji with its modifier is one character";
}

TEST(TextEditorControllerTest, AnInputMethodCommitsChineseAndShowsItsCompositionMeanwhile) {
  TextEditorController controller(red);
  controller.setEditingTextObject({}, QSizeF(200, 24));
  // The first argument is the text still being composed. It is held apart from the characters, so
  // nothing is inserted until a commit string arrives.
  QInputMethodEvent composing(QStringLiteral("zhong"), {});
  controller.handleInputMethodEvent(composing);
  EXPECT_EQ(controller.composingText(), "zhong");
  EXPECT_TRUE(controller.characters().empty());
  // This event has a commit string and no composing text, so one event both inserts the characters
  // and clears the composition.
  QInputMethodEvent commit;
  commit.setCommitString(QStringLiteral("中文"));
  controller.handleInputMethodEvent(commit);
  EXPECT_EQ(textOf(controller), "中文");
  EXPECT_EQ(controller.characters().size(), 2u);
  EXPECT_TRUE(controller.composingText().isEmpty());
}

TEST(TextEditorControllerTest, AStyleAppliesToTheSelectionAndASelectionIsReplacedByTyping) {
  TextEditorController controller(red);
  controller.setEditingTextObject({{QStringLiteral("abcd"), red}}, QSizeF(200, 24));
  // The end is exclusive: characters 1 and 2 turn blue while 3 stays red.
  controller.setSelection(1, 3);
  controller.setCurrentTextStyle(blue);
  EXPECT_EQ(controller.characters()[1].style, blue);
  EXPECT_EQ(controller.characters()[3].style, red);
  controller.selectAll();
  controller.insertText("z");
  EXPECT_EQ(textOf(controller), "z");
  EXPECT_EQ(controller.characters()[0].style, red) << "typed in the style before the caret";
}

TEST(TextEditorControllerTest, TheBoxGrowsWithItsTextAndDisposeRunsOnceAndStopsEdits) {
  int disposed = 0;
  {
    TextEditorController controller(red, [&] { ++disposed; });
    controller.setEditingTextObject({}, QSizeF(200, 24));
    controller.updateContentHeight(60);
    // The height only grows: 24 becomes 60, and the smaller 30 that follows leaves it there.
    controller.updateContentHeight(30);
    EXPECT_EQ(*controller.editedSize(), QSizeF(200, 60));
    // The controller is disposed here and destroyed at the end of the inner block. The count is
    // read after that block, so a second run from the destructor would show.
    controller.dispose();
    controller.insertText("late");
    EXPECT_TRUE(controller.characters().empty());
  }
  EXPECT_EQ(disposed, 1);
}

TEST(TextEditorControllerTest, TypingAndPastingStopAtTheLengthLimitAndSaySo) {
  constexpr int limit = int(TextLengthLimit::maxCharacters);
  TextEditorController controller(red);
  int refusals = 0;
  const auto subscription = controller.limitNotifier.connect([&] { ++refusals; });
  controller.setEditingTextObject({{QString(limit + 5, u'a'), blue}}, QSizeF(200, 24));
  EXPECT_EQ(controller.characters().size(), std::size_t(limit)) << "a longer text is edited only up to the limit";

  // Two deletions from limit - 3 leave the caret at limit - 5 and room for two characters. Of the
  // four inserted, the first two go in ahead of the remaining a's, and the whole insertion counts
  // as one refusal.
  controller.moveCaret(limit - 3);
  controller.deleteBackward();
  controller.deleteBackward();
  controller.insertText(QStringLiteral("学习笔记"));
  EXPECT_EQ(refusals, 1);
  EXPECT_EQ(controller.characters().size(), std::size_t(limit));
  EXPECT_EQ(controller.plainText().mid(limit - 5, 3), QStringLiteral("学习a")) << "the part that fits goes in";

  press(controller, Qt::Key_X, "x");
  EXPECT_EQ(refusals, 2);
  EXPECT_EQ(controller.characters().size(), std::size_t(limit));

  // The text is full, yet three characters may replace three: the selected ones must be taken off
  // before the room is measured.
  controller.setSelection(0, 3);
  controller.insertText(QStringLiteral("xyz"));
  EXPECT_EQ(refusals, 2) << "a selection makes the room it replaces";
  EXPECT_TRUE(controller.plainText().startsWith(QStringLiteral("xyz")));
}

TEST(TextEditorOverlayLimitTest, AKeyBeyondTheLengthLimitShowsWhyNothingWasTyped) {
  QWidget page;
  page.resize(720, 480);
  page.show();
  // The test shares the controller with the overlay so that it can read the characters after the
  // key has gone through the widget.
  auto controller = std::make_shared<TextEditorController>(red);
  TextEditorOverlay overlay(page, controller,
                            {.topLeft = page.mapToGlobal(QPointF(40, 40)),
                             .characters = {{QString(int(TextLengthLimit::maxCharacters), u'a'), blue}},
                             .size = QSizeF(400, 300)});
  QKeyEvent key(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
  // sendEvent delivers the key before it returns, so the notice can be looked up among the page's
  // children at once.
  QCoreApplication::sendEvent(&overlay, &key);
  const auto notices = page.findChildren<StudyDetailNotice*>();
  ASSERT_EQ(notices.size(), 1);
  EXPECT_EQ(notices.front()->text(), QStringLiteral("文本框最多容纳 10000 个字，超出的部分未加入"));
  EXPECT_EQ(controller->characters().size(), TextLengthLimit::maxCharacters);
  if (const QString shot = qEnvironmentVariable("VORAZO_SHOT"); !shot.isEmpty()) page.grab().save(shot);
}

// Sends a press or a release, marked as an automatic repeat if asked. The event carries no text,
// so it suits keys that act by their code.
void send(TextEditorController& controller, QEvent::Type type, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
          bool autoRepeat = false) {
  QKeyEvent event(type, key, modifiers, {}, autoRepeat);
  controller.handleFocusKeyEvent(event);
}

TEST(TextEditorControllerTest, AHeldBackspaceDeletesAtOnceThenEvery300MsAndFromTheFourthRepeatEvery100Ms) {
  tk::test::ManualTimers timers;
  TextEditorController controller(red, {}, timers.factory());
  controller.setEditingTextObject({{QStringLiteral("abcdefghijklmnopqrst"), red}}, QSizeF(200, 24));
  // Holds the time of each deletion on the manual clock. The notifier reports content changes in
  // general, so the watcher compares lengths and records a time only when the text got shorter.
  std::vector<qint64> deletedAt;
  std::size_t length = controller.characters().size();
  const tk::Subscription watch = controller.contentNotifier.connect([&] {
    if (controller.characters().size() < length) deletedAt.push_back(timers.now().count());
    length = controller.characters().size();
  });
  send(controller, QEvent::KeyPress, Qt::Key_Backspace);
  // Automatic repeats arrive every 50 ms while the key is held. If they deleted anything, times
  // such as 50 or 100 would appear in the list.
  for (int ms = 50; ms <= 1550; ms += 50) {
    timers.advanceTo(std::chrono::milliseconds(ms));
    send(controller, QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier, true);
  }
  send(controller, QEvent::KeyRelease, Qt::Key_Backspace);
  // Two more seconds pass after the release, so a repeat timer left running would add further
  // deletions. The eight expected ones take twenty letters down to twelve.
  timers.advanceBy(std::chrono::seconds(2));
  EXPECT_EQ(deletedAt, (std::vector<qint64>{0, 300, 600, 900, 1200, 1300, 1400, 1500}))
      << "the system's own key repeats delete nothing";
  EXPECT_EQ(textOf(controller), "abcdefghijkl");
  EXPECT_FALSE(controller.isBackspaceHeld());
}

TEST(TextEditorControllerTest, TheCaretBlinksEvery500MsAndAPressShowsItAtOnce) {
  tk::test::ManualTimers timers;
  TextEditorController controller(red, {}, timers.factory());
  int repaints = 0;
  const tk::Subscription watch = controller.repaintNotifier.connect([&] { ++repaints; });
  controller.setEditingTextObject({{QStringLiteral("abc"), red}}, QSizeF(200, 24));
  // Moves the clock as well as reading the caret, so calls must come in ascending order of time.
  // Skipped flips still happen: the check at 1600 sees the one due at 1500.
  const auto visibleAt = [&](int ms) {
    timers.advanceTo(std::chrono::milliseconds(ms));
    return controller.cursorBlink().isVisible();
  };
  EXPECT_TRUE(visibleAt(0));
  EXPECT_FALSE(visibleAt(500));
  EXPECT_TRUE(visibleAt(1000));
  EXPECT_FALSE(visibleAt(1600));
  // The press comes at 1600 with the caret hidden. It shows the caret and restarts the 500 ms
  // count, which puts the next flip at 2100 instead of 2000.
  controller.onPointerDown(1);
  EXPECT_TRUE(visibleAt(1700)) << "the blink starts over at the press";
  EXPECT_TRUE(visibleAt(2099));
  EXPECT_FALSE(visibleAt(2100));
  const int before = repaints;
  visibleAt(2600);
  EXPECT_EQ(repaints, before + 1) << "each flip repaints";
  controller.dispose();
  // Without the dispose, flips would fall due at 3100, 3600, 4100 and 4600, and each would add a
  // repaint.
  visibleAt(5000);
  EXPECT_EQ(repaints, before + 1) << "a disposed editor blinks no more";
}

TEST(TextEditorControllerTest, ADragOverTextAsksForTheMenuAndAPressThatStaysPutDoesNot) {
  TextEditorController controller(red);
  controller.setEditingTextObject({{QStringLiteral("abcdef"), red}}, QSizeF(200, 24));
  // The drag passes over text but returns to where it began, so the selection is empty at the
  // release and there is nothing to offer a menu for.
  controller.onPointerDown(2);
  controller.onPointerMove(4);
  controller.onPointerMove(2);
  controller.onPointerUp(2);
  EXPECT_FALSE(controller.isMenuVisible()) << "the drag ended on the caret's own place";
  EXPECT_FALSE(controller.hasSelection());
  controller.onPointerDown(1);
  controller.onPointerMove(3);
  EXPECT_FALSE(controller.isMenuVisible()) << "not while the pointer is still down";
  // The release also extends the selection: the last move reached 3, and the release at 5 sets the
  // end.
  controller.onPointerUp(5);
  EXPECT_EQ(controller.selectionStart(), 1);
  EXPECT_EQ(controller.selectionEnd(), 5);
  EXPECT_TRUE(controller.isMenuVisible());
  controller.onPointerMove(0);
  EXPECT_EQ(controller.selectionStart(), 1) << "a move after the release selects nothing";
  send(controller, QEvent::KeyPress, Qt::Key_Backspace);
  send(controller, QEvent::KeyRelease, Qt::Key_Backspace);
  EXPECT_FALSE(controller.isChromeVisible()) << "a deletion hides the chrome";
  // A press brings the chrome back without the menu, which needs a finished drag with text
  // selected.
  controller.onPointerDown(0);
  EXPECT_TRUE(controller.isChromeVisible());
  EXPECT_FALSE(controller.isMenuVisible());
}

TEST(TextEditorControllerTest, OnlyControlAloneMakesTheClipboardKeysAndTheirReleasesAreSwallowed) {
  TextEditorController controller(red);
  controller.setEditingTextObject({{QStringLiteral("ab"), red}}, QSizeF(200, 24));
  controller.selectAll();
  QKeyEvent shiftCopy(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
  controller.handleFocusKeyEvent(shiftCopy);
  QKeyEvent cut(QEvent::KeyPress, Qt::Key_X, Qt::ControlModifier);
  QKeyEvent cutReleased(QEvent::KeyRelease, Qt::Key_X, Qt::ControlModifier);
  QKeyEvent cutRepeated(QEvent::KeyPress, Qt::Key_X, Qt::ControlModifier, {}, true);
  // The repeat is sent before the real cut, while everything is selected. It counts as handled but
  // must leave the text alone, or holding the keys would cut again and again.
  EXPECT_TRUE(controller.handleFocusKeyEvent(cutRepeated));
  EXPECT_EQ(textOf(controller), "ab") << "neither Control+Shift+C nor a repeat of Control+X did anything";
  EXPECT_TRUE(controller.handleFocusKeyEvent(cut));
  EXPECT_TRUE(controller.handleFocusKeyEvent(cutReleased));
  EXPECT_EQ(textOf(controller), "");
}

// Every character here is one code unit, so indexes and units agree. Long
// enough that an edit near its start leaves lines below to keep.
StyledCharacterList styledSample(const QString& text = QStringLiteral("The quick brown fox jumps over 学习笔记 "),
                                 int runs = 30) {
  // The runs alternate between blue and red, blue first, so neighbouring runs differ in font size.
  // Each run is split into single characters, because the layout takes a list with one entry per
  // character.
  StyledCharacterList characters;
  for (int run = 0; run < runs; ++run)
    for (const StyledCharacter& character : StyledCharacterRuns::combineToEach({{text, run % 2 ? red : blue}}))
      characters.push_back(character);
  return characters;
}

// Compares a layout that was updated in steps with a new paragraph built from the same characters
// and width. It checks the height, each caret position, hit testing and the drawn pixels. An
// ASSERT that fails here leaves this helper only, and the calling test goes on.
void expectLaidOutAsWhole(const TextEditorLayout& layout, const StyledCharacterList& characters, double width,
                          const char* name) {
  const PdfExParagraph whole(characters, width, false);
  EXPECT_DOUBLE_EQ(layout.height(), whole.height()) << name;
  // The upper bound is included because the caret can also stand after the last character.
  for (int unit = 0; unit <= int(characters.size()); ++unit)
    ASSERT_EQ(layout.cursorRect(unit), whole.cursorRect(unit)) << name << " at " << unit;
  for (double y = 1; y < whole.height(); y += 7)
    ASSERT_EQ(layout.positionAt(QPointF(50, y)), whole.positionAt(QPointF(50, y))) << name << " at " << y;
  // Draws at twice the size on white, with a clip covering the full height so that no line is left
  // out. A line painted twice would darken its smooth edges and make the images differ.
  const auto drawn = [&](const std::function<void(QPainter&, const QRectF&)>& paint) {
    QImage image(QSize(int(width) * 2, int(whole.height()) * 2), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.scale(2, 2);
    paint(painter, QRectF(0, 0, width, whole.height()));
    return image;
  };
  EXPECT_EQ(drawn([&](QPainter& painter, const QRectF& clip) { layout.paint(painter, QPointF(), clip); }),
            drawn([&](QPainter& painter, const QRectF& clip) { whole.paint(painter, QPointF(), clip); }))
      << name << ": each line is drawn once, where the whole layout draws it";
}

TEST(TextEditorLayoutTest, ACharacterPushedAlongEveryFullLineBreaksThemAllAnew) {
  constexpr double width = 120;
  // Without spaces every full line gives its last character to the next.
  StyledCharacterList characters = styledSample(QStringLiteral("学习笔记本子"), 120);
  TextEditorLayout layout;
  // The two numbers say how many units at the start and at the end are unchanged. With 0 and 0
  // nothing can be reused and the whole text is laid out.
  layout.update(characters, 0, 0, width);
  for (int typed = 0; typed < 3; ++typed) {
    // Two units stay ahead of the new character. With that character they make three, so the
    // unchanged tail is the new size less 3. An empty result from update means that no lines below
    // could be kept.
    characters.insert(characters.begin() + 2, StyledCharacter(QStringLiteral("字"), red));
    EXPECT_FALSE(layout.update(characters, 2, int(characters.size()) - 3, width));
  }
  expectLaidOutAsWhole(layout, characters, width, "typing near the start");
}

TEST(TextEditorLayoutTest, AWordPushedAlongEveryFullLineOfTheSameWordsBreaksThemAllAnew) {
  constexpr double width = 120;
  // Lines of the same words fill up alike: once the first gives its last
  // word to the next, each line below does, across many chunks.
  StyledCharacterList characters = styledSample(QStringLiteral("ab "), 400);
  TextEditorLayout layout;
  layout.update(characters, 0, 0, width);
  bool moved = false;
  for (int typed = 0; typed < 8; ++typed) {
    characters.insert(characters.begin() + 2, StyledCharacter(QStringLiteral("x"), red));
    // The update must stand before moved in this expression. The other way round, || would skip
    // the layout once moved is true, and the later characters would never reach it.
    moved = !layout.update(characters, 2, int(characters.size()) - 3, width) || moved;
  }
  EXPECT_TRUE(moved) << "some key moved the breaks of every line below";
  expectLaidOutAsWhole(layout, characters, width, "typing into the first word");
}

TEST(TextEditorLayoutTest, TextLaidOutAgainFromTheLineBeforeAnEditMatchesTheWholeTextLaidOutAtOnce) {
  constexpr double width = 120;
  StyledCharacterList characters = styledSample();
  // The text must span more than three chunks, or an edit near the start could leave no lines
  // below it to reuse.
  ASSERT_GT(characters.size(), std::size_t(3 * TextEditorLayout::relayoutChunkUnits));
  TextEditorLayout layout;
  layout.update(characters, 0, 0, width);
  // Finds where a line starts by laying out the current characters afresh, so the answer does not
  // depend on the layout under test.
  const auto lineStart = [&](int line) {
    return PdfExParagraph(characters, width, false).textLayout().lineAt(line).textStart();
  };
  struct Edit {
    const char* name;
    std::function<int()> at;
    int erased;
    QString inserted;
    // Whether the lines below the edit stay where they were.
    bool linesBelowKept;
  };
  const std::vector<Edit> edits{
      {"typing at the end", [&] { return int(characters.size()); }, 0, "and on", false},
      {"typing in the middle", [] { return 40; }, 0, " widely", true},
      {"deleting the first character of a line", [&] { return lineStart(4); }, 1, "", true},
      {"deleting the last character of a line", [&] { return lineStart(3) - 1; }, 1, "", true},
      {"breaking a line", [] { return 12; }, 0, "\n", false},
      {"typing at the start", [] { return 0; }, 0, "A", true},
      {"deleting a passage of many lines", [] { return 30; }, 400, "", true},
      {"typing a long passage", [] { return 50; }, 0, QString(300, QLatin1Char('x')), true},
  };
  for (const Edit& edit : edits) {
    // One character at a time, as typed.
    const int at = edit.at();
    bool kept = false;
    for (int step = 0; step < std::max(int(edit.inserted.size()), edit.erased); ++step) {
      const int position = at + step;
      // Deletions stay at the same index, since the rest of the text moves up to it, while
      // insertions advance by one each step.
      if (step < edit.erased) characters.erase(characters.begin() + at);
      if (step < edit.inserted.size())
        characters.insert(characters.begin() + position, StyledCharacter(edit.inserted.mid(step, 1), red));
      // Tells the layout where this step changed the text and how many units after it are
      // untouched. Inserting at 40 into n characters leaves n + 1 - 40 - 1 = n - 40 behind;
      // deleting at 30 leaves n - 1 - 30.
      const int changed = step < edit.erased ? at : position;
      const int after = int(characters.size()) - changed - (step < edit.inserted.size() ? 1 : 0);
      // One step that keeps the lines below is enough. The update comes first so that it runs for
      // each step, even after kept is true.
      kept = layout.update(characters, changed, after, width).has_value() || kept;
    }
    EXPECT_EQ(kept, edit.linesBelowKept) << edit.name;
    expectLaidOutAsWhole(layout, characters, width, edit.name);
  }
}

TEST(TextStylePreferenceControllerTest, StoredKeysFallBackOneByOneAndOnlyTheUnderlineFlagIsKept) {
  const TextStyle defaults = TextEditorController::defaultStyle();
  struct Case {
    const char* json;
    TextStyle expected;
  };
  TextStyle italicLarge = defaults;
  italicLarge.fontSize = 30.0;
  italicLarge.fontStyle = TextStyle::FontStyle::italic;
  italicLarge.decoration = TextStyle::underline;
  TextStyle bold = defaults;
  bold.fontWeight = 700;
  // A bad value costs only its own key. In the second case 700.0 is accepted as a weight, while
  // the negative size and the font family fall back. In the third, each value is out of range or
  // of the wrong type, which leaves the defaults.
  const Case cases[] = {
      {R"({"fontSize": 30, "fontStyle": 1, "underline": true})", italicLarge},
      {R"({"fontWeight": 700.0, "fontSize": -2, "fontFamily": "Comic Sans"})", bold},
      {R"({"fontWeight": 750, "fontStyle": 2, "underline": "yes", "color": "red"})", defaults},
  };
  for (const Case& c : cases) EXPECT_EQ(TextStylePreferenceController::fromJson(tk::json::parse(std::string_view(c.json))), c.expected) << c.json;
  // Underline together with overline is stored as false: the flag stands for a plain underline,
  // not for a decoration that contains one.
  TextStyle overlined = defaults;
  overlined.decoration = TextStyle::underline | TextStyle::overline;
  EXPECT_EQ(TextStylePreferenceController::toJson(overlined)["underline"], false);
  EXPECT_EQ(TextStylePreferenceController::fromJson(TextStylePreferenceController::toJson(italicLarge)), italicLarge);
}

TEST(TextStylePreferenceControllerTest, OnlyTheExplicitlyChangedPropertyBecomesThePreferenceAndIsStored) {
  tk::test::TemporaryDataDirectory data;
  TextStylePreferenceController preferences;
  tk::test::run(preferences.initializeAsync());
  TextStyle chosen = preferences.preferredStyle();
  chosen.color = 0xFF00FF00u;
  chosen.fontSize = 40.0;
  // The chosen style differs in colour and size, but only colour is named as changed, so the
  // preferred size stays at 24.
  preferences.applyExplicitChange({ExplicitTextStyleProperty::color}, {}, chosen);
  EXPECT_EQ(preferences.preferredStyle().color, 0xFF00FF00u);
  EXPECT_EQ(preferences.preferredStyle().fontSize, 24.0);
  // The size goes through the given conversion before it is kept: 40 becomes 80.
  preferences.applyExplicitChange({ExplicitTextStyleProperty::fontSize}, [](double mm) { return mm * 2; }, chosen);
  EXPECT_EQ(preferences.preferredStyle().fontSize, 80.0);
  // The pending save must be finished before a second controller reads the stored preference, or
  // it could load an older state.
  tk::test::run(preferences.flushPendingSaveAsync());
  TextStylePreferenceController reloaded;
  tk::test::run(reloaded.initializeAsync());
  EXPECT_EQ(reloaded.preferredStyle(), preferences.preferredStyle());
}

TEST(StyleToolbarTest, EveryChoiceIsReportedAndOnlyRealChangesCountAsExplicit) {
  int changes = 0;
  std::vector<StyleToolbar::Properties> explicitChanges;
  StyleToolbar::Callbacks callbacks;
  callbacks.onStyleChanged = [&](const TextStyle&) { ++changes; };
  callbacks.onExplicitStyleChange = [&](const TextStyle&, const TextStyle&, const StyleToolbar::Properties& changed) {
    explicitChanges.push_back(changed);
  };
  StyleToolbar toolbar(TextStyle{.fontSize = 24.0}, callbacks);
  // The size is 24 already. Picking it again still reports a style, but nothing changed, so no
  // explicit change follows.
  toolbar.chooseFontSize("24");
  EXPECT_EQ(changes, 1);
  EXPECT_TRUE(explicitChanges.empty());
  toolbar.toggleBold();
  toolbar.chooseBackgroundColor(0x00000000u);
  ASSERT_EQ(explicitChanges.size(), 2u);
  EXPECT_EQ(explicitChanges[0], StyleToolbar::Properties{ExplicitTextStyleProperty::fontWeight});
  EXPECT_EQ(explicitChanges[1], StyleToolbar::Properties{ExplicitTextStyleProperty::backgroundColor})
      << "transparent is a colour, not an absence";
  toolbar.setTextStyle({});
  // Each report names only what that choice changed, so the earlier bold and background choices do
  // not appear again.
  toolbar.chooseFontSize("18");
  EXPECT_EQ(explicitChanges.back(), StyleToolbar::Properties{ExplicitTextStyleProperty::fontSize});
}

TEST(StyleToolbarTest, SizesShowInTheDisplayUnitAndAreStoredInTheEditorsUnit) {
  // An inch is 72 points or 25.4 mm. The stored 8.4667 becomes about 24.0001 points and is shown
  // as 24; choosing 36 stores 36 * 25.4 / 72 = 12.7.
  const auto points = [](double mm) { return std::optional(mm * 72 / 25.4); };
  const auto millimetres = [](double pt) { return std::optional(pt * 25.4 / 72); };
  std::optional<double> stored;
  StyleToolbar toolbar(TextStyle{.fontSize = 8.4667},
                       {.onStyleChanged = [&](const TextStyle& style) { stored = style.fontSize; },
                        .fontSizeToDisplay = points,
                        .fontSizeFromDisplay = millimetres});
  EXPECT_EQ(toolbar.shownFontSize(), "24");
  toolbar.chooseFontSize("36");
  ASSERT_TRUE(stored);
  EXPECT_NEAR(*stored, 12.7, 1e-9);
}

}  // namespace

/*
 * Checks the picker that edits a working colour through a hex field and a percent field, from its
 * text parsing and placement up to its asynchronous result. The first tests call the pure helpers
 * directly. The fixture tests open the picker through a ToolPanelHost, act on its real fields and
 * buttons, and then run the returned task to read the answer. That answer is a colour after a
 * confirm and nullopt after the other endings tried here. The picker belongs to the open call, so
 * a test has to open one before it touches the fields.
 */
#include "pages/study/palette_color_picker.h"

#include "pages/study/tool_panel_host.h"
#include "support/run_task.h"
#include "toolkit/ui/overlay_host.h"
#include "utils/palette_color_input.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using tk::test::run;

TEST(PaletteColorInputTest, ConfirmingReadsTheTypedHexAndPercentOverTheWorkingColour) {
  const QColor working = QColor::fromRgba(0x80112233);
  struct Case {
    const char* hex;
    const char* percent;
    QRgb expected;
  };
  // A part that cannot be read falls back to the working colour 0x80112233 by itself: a bad hex
  // keeps 112233, a bad percent keeps alpha 0x80. Percents are scaled to 255 and rounded, so 50%
  // is 127.5 and gives 128 (0x80), and 25% is 63.75 and gives 64 (0x40). Values outside 0 to 100
  // are clamped, as 150% and -5 show.
  const std::vector<Case> cases{
      {"  #ff8800 ", "50%", 0x80FF8800},  {"80FF0000", "50%", 0x80FF0000}, {"abc", "50%", 0x80AABBCC},
      {"12345", "50%", 0x80112233},       {"GG0000", "50%", 0x80112233},   {"#", "50%", 0x80112233},
      {"FF8800", "50", 0x80FF8800},       {"FF8800", " 25% ", 0x40FF8800}, {"FF8800", "150%", 0xFFFF8800},
      {"FF8800", "-5", 0x00FF8800},       {"FF8800", "abc", 0x80FF8800},   {"FF8800", "", 0x80FF8800},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(resolvePaletteColorInput(working, c.hex, c.percent).rgba(), c.expected) << c.hex << " " << c.percent;
  }
}

TEST(PaletteColorInputTest, TheTextFormsShowRgbInUpperCaseAndTheRoundedOpacity) {
  EXPECT_EQ(paletteHexText(QColor::fromRgba(0x80ff0a00)), "FF0A00");
  // Alpha 128 is 50.2% of 255, so the text is rounded to a whole percent.
  for (const auto& [alpha, text] : std::vector<std::pair<int, QString>>{{255, "100%"}, {128, "50%"}, {0, "0%"}}) {
    EXPECT_EQ(paletteOpacityText(QColor(0, 0, 0, alpha)), text) << alpha;
  }
}

TEST(PaletteColorPickerPlacementTest, TheCardOpensBesideThePanelAndStaysInsideTheWindow) {
  // The left edge is 100 + 300 plus a gap of 14. In the next case 900 + 300 + 14 = 1214 would run
  // past the window, so the card is pulled back to 968. A window of 320 leaves no room at all, and
  // the margin of 12 wins.
  EXPECT_EQ(PaletteColorPicker::leftBeside(100, 300, 1280), 414);
  EXPECT_EQ(PaletteColorPicker::leftBeside(900, 300, 1280), 968) << "may cover a panel near the right edge";
  EXPECT_EQ(PaletteColorPicker::leftBeside(0, 300, 320), 12);
  EXPECT_EQ(PaletteColorPicker::topBeside(100, 720, 0), 100);
  // A keyboard of 300 leaves 420 of the 720, so the card moves up from 100 to 48. With 600 covered
  // the result would be negative, and the top margin of 12 is the floor.
  EXPECT_EQ(PaletteColorPicker::topBeside(100, 720, 300), 48) << "rises above the keyboard";
  EXPECT_EQ(PaletteColorPicker::topBeside(100, 720, 600), 12);
  EXPECT_EQ(PaletteColorPicker::topBeside(0, 720, 0), 12);
}

class PaletteColorPickerTest : public ::testing::Test {
 public:
  PaletteColorPickerTest() {
    window.resize(1000, 700);
    overlays = new tk::OverlayHost(window);
    window.show();
  }

  // A QCoro task runs at once up to its first suspension, so the picker already exists when this
  // returns. The tests rely on that and use picker() before they run the task.
  QCoro::Task<std::optional<QColor>> open(QRgb color = 0x80112233) {
    return host->showPaletteColorPickerAsync(QColor::fromRgba(color), {.left = 16, .top = 60, .width = 300, .maxHeight = 500});
  }
  // Dereferences the host's current picker, so it may be called only while one is open.
  PaletteColorPicker& picker() const { return *host->paletteColorPicker(); }
  // Setting the text alone does not submit a QLineEdit; the Return key does.
  void submit(QLineEdit& field, const QString& text) {
    field.setText(text);
    QTest::keyClick(&field, Qt::Key_Return);
  }

  QWidget window;
  tk::OverlayHost* overlays;
  // Declared after the window it refers to, so it is destroyed first. Its initializer also runs
  // before the constructor body, and therefore before the overlay host is made.
  std::unique_ptr<ToolPanelHost> host = std::make_unique<ToolPanelHost>(window);
};

TEST_F(PaletteColorPickerTest, SubmittedTextChangesTheWorkingColourOnlyWhenItIsValid) {
  auto result = open();
  submit(picker().hexField(), "#abc");
  EXPECT_EQ(picker().workingColor().rgba(), 0x80AABBCCu);
  EXPECT_EQ(picker().hexField().text(), "AABBCC");
  submit(picker().hexField(), "12345");
  EXPECT_EQ(picker().hexField().text(), "12345") << "an invalid text stays as typed";
  EXPECT_EQ(picker().workingColor().rgba(), 0x80AABBCCu);
  submit(picker().percentField(), "150");
  EXPECT_EQ(picker().percentField().text(), "100%");
  EXPECT_EQ(picker().workingColor().alpha(), 255);
  submit(picker().percentField(), "x");
  EXPECT_EQ(picker().workingColor().alpha(), 255);
  // The fields still hold "12345" and "x" here. Neither can be read, so the confirm returns the
  // last valid state, AABBCC with alpha 255.
  picker().findChild<QPushButton*>("palette_confirm")->click();
  EXPECT_EQ(run(std::move(result)), QColor::fromRgba(0xFFAABBCC)) << "the invalid hex falls back to the working colour";
}

TEST_F(PaletteColorPickerTest, EveryWayOfClosingThePickerCompletesItsResultOnce) {
  struct Case {
    const char* name;
    std::function<void(PaletteColorPickerTest&)> close;
    std::optional<QRgb> expected;
  };
  const std::vector<Case> cases{
      {"confirm with unsubmitted text",
       [](PaletteColorPickerTest& t) {
         // The fields are filled without Return, so the confirm itself has to read them.
         t.picker().hexField().setText("ff8800");
         t.picker().percentField().setText("50");
         t.picker().findChild<QPushButton*>("palette_confirm")->click();
       },
       0x80FF8800},
      {"cancel", [](PaletteColorPickerTest& t) { t.picker().findChild<QPushButton*>("palette_cancel")->click(); },
       std::nullopt},
      {"a press outside the card", [](PaletteColorPickerTest& t) { QTest::mousePress(&t.picker(), Qt::LeftButton, {}, {990, 690}); },
       std::nullopt},
      {"the tool panel closing", [](PaletteColorPickerTest& t) { t.host->hide(); }, std::nullopt},
      {"the pane going", [](PaletteColorPickerTest& t) { t.host.reset(); }, std::nullopt},
  };
  for (const Case& c : cases) {
    // The last case destroys the host, so a case added after it needs a new one.
    if (!host) host = std::make_unique<ToolPanelHost>(window);
    auto result = open();
    QPointer<PaletteColorPicker> shown = host->paletteColorPicker();
    c.close(*this);
    const std::optional<QColor> answer = run(std::move(result));
    EXPECT_EQ(answer ? std::optional(answer->rgba()) : std::nullopt, c.expected) << c.name;
    // Objects given to deleteLater go only when their deferred delete event is handled. It is
    // forced here so that the QPointer can show the picker is really gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(shown.isNull()) << c.name;
  }
}

TEST_F(PaletteColorPickerTest, OpeningASecondPickerEndsTheFirstWithoutAColour) {
  auto first = open();
  auto second = open(0xFF00FF00);
  EXPECT_EQ(run(std::move(first)), std::nullopt);
  EXPECT_EQ(picker().workingColor().rgba(), 0xFF00FF00u);
  picker().confirm();
  EXPECT_EQ(run(std::move(second)), QColor::fromRgba(0xFF00FF00));
}

TEST_F(PaletteColorPickerTest, APickerDestroyedWithItsWindowStillCompletes) {
  auto result = open();
  // Deletes the picker without confirm or cancel; a task still waiting for an answer would hang
  // the run below.
  delete host->paletteColorPicker();
  EXPECT_EQ(run(std::move(result)), std::nullopt);
}

}  // namespace

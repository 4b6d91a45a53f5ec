/*
 * Works the machine's node bar on a shown window and checks what its buttons leave in the cards,
 * the database and the open dialogs. A test either taps the node's centre with pointer events, to
 * see which buttons are offered, or calls the tap handler with a button's label. Actions that
 * finish by themselves are run to their end; those that open a dialog are detached, so that the
 * test can find the dialog, answer it and wait for the outcome.
 */
#include "mind_map_machine_card_fixture.h"

#include "controllers/auto_extract_style_controller.h"
#include "controllers/review_controller.h"
#include "pages/home/home_dialog.h"
#include "pages/study/extract_palette_color_button.h"
#include "pages/study/extract_style_choice_button.h"
#include "pages/study/floating_tool_bar.h"
#include "pages/study/state_machine/extract_style_panel.h"
#include "support/child_widgets.h"
#include "support/eventually.h"
#include "support/screenshot.h"
#include "theme/app_theme.h"
#include "base/app_navigator.h"
#include "toolkit/async/detach.h"
#include "toolkit/nav/navigator.h"
#include "toolkit/ui/overlay_host.h"

#include <QApplication>
#include <QColorDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

namespace mind_map_machine_node_bar_test {

// The views of a class a widget shows. A rebuild of the style panel lets
// its old views go later; they are deleted first, as the event loop does
// before the next paint.
template <typename T>
std::vector<T*> shownIn(const QWidget& parent) {
  // A null receiver covers the pending deletions of all objects, so pointers taken earlier from a
  // panel that has since been rebuilt dangle after this call and must be fetched again.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  return childWidgets<T>(parent);
}

ExtractStylePanel* stylePanelOn(const QWidget& window) {
  const auto panels = shownIn<ExtractStylePanel>(window);
  // Null while no panel is up, which lets a caller poll until one appears.
  return panels.empty() ? nullptr : panels.front();
}

using tk::test::eventually;
using tk::test::run;

// One root card node on a shown window, with the review controller of the
// run.
class MindMapMachineNodeBarTest : public MindMapMachineFixture {
 protected:
  void SetUp() override {
    // Registered before the base fixture builds the machine, and removed after the base has
    // dropped it.
    tk::Container::instance().put<ReviewController>(reviews);
    MindMapMachineFixture::SetUp();
    run(reviews->loadStudySetMembershipStatusAsync("set"));
    window.resize(900, 700);
    window.show();
    maps->canvasKey = &window;
    addRootCardNode("n", "card", QPointF(200, 300));
  }
  void TearDown() override {
    MindMapMachineFixture::TearDown();
    tk::Container::instance().remove<ReviewController>(true);
  }
  // The label names no target, so a test first selects the node or board that the action is for.
  void tap(const QString& label) { run(machine->_handdleNodeToolTapAsync(&window, label)); }
  // The node bar a tap on the node opens.
  QStringList nodeBar() {
    const QPointF centre = window.mapToGlobal(maps->nodes().at("n")->rect().center());
    const auto at = [&](DrawingPointerEvent::Phase phase, int ms) {
      return DrawingPointerEvent{.kind = PointerKind::mouse, .phase = phase, .deviceId = 1, .pointerId = 1,
                                 .position = centre, .globalPosition = centre, .pressure = 1,
                                 .buttons = Qt::LeftButton, .timestamp = std::chrono::microseconds(ms * 1000)};
    };
    // With the selection cleared, the tap below is a first tap on the node even if a test selected
    // it or called this before.
    maps->clearSelectedNode(false);
    machine->pointerDown(at(DrawingPointerEvent::Phase::down, 5000));
    machine->pointerUp(&window, at(DrawingPointerEvent::Phase::up, 5050));
    // An empty list means that no bar opened.
    return machine->toolbar() ? machine->toolbar()->labels() : QStringList{};
  }

  std::shared_ptr<ReviewController> reviews = std::make_shared<ReviewController>();
  QWidget window;
};

TEST_F(MindMapMachineNodeBarTest, TheNodeBarOffersReviewUntilTheCardIsInTheCurrentGroup) {
  EXPECT_EQ(nodeBar(), (QStringList{"样式", "编辑", "加入复习", "定位", "框架图", "添加文本", "删除操作"}));
  const auto* bar = machine->toolbar();
  ASSERT_TRUE(bar);
  for (const QString icon : {"样式", "添加文本", "删除操作"}) {
    const auto buttons = bar->findChildren<QPushButton*>();
    // These buttons show an icon and no text, so they are found by their accessible name.
    const auto button = std::find_if(buttons.begin(), buttons.end(),
                                     [&](QPushButton* each) { return each->accessibleName() == icon; });
    ASSERT_NE(button, buttons.end()) << icon.toStdString();
    EXPECT_TRUE((*button)->text().isEmpty()) << icon.toStdString();
    EXPECT_FALSE((*button)->icon().isNull()) << icon.toStdString();
    EXPECT_EQ((*button)->width(), MindMapMachine::iconButtonWidth) << icon.toStdString();
  }
  for (const bool dark : {false, true}) {
    AppTheme::apply(window, dark);
    // The bar is opened anew under the theme just applied, before the shot is taken.
    nodeBar();
    tk::test::saveShotsAtEachRatio(window, dark ? "mind_node_bar_dark" : "mind_node_bar_light");
  }

  // The group has to exist first: without one the action asks for a name in a dialog, and tap(),
  // which runs it to its end, would wait for an answer nobody gives.
  ASSERT_TRUE(run(reviews->createReviewGroupAsync("期中", 0, "set")));
  maps->selectNode("n", false);
  tap("加入复习");
  EXPECT_EQ(notices, QStringList{"已添加到复习组"});
  EXPECT_EQ(query("SELECT studyCardId FROM ReviewCards").size(), 1u);
  EXPECT_FALSE(nodeBar().contains("加入复习"));
}

// A set without review groups asks for a first group's name: cancelled or
// blank, nothing is made or said; a name makes the group, current, with the
// card in it.
TEST_F(MindMapMachineNodeBarTest, WithoutAGroupTheNamedFirstGroupBecomesCurrentAndGetsTheCard) {
  tk::OverlayHost overlays(window);
  tk::Container routes;
  auto* navigator =
      new tk::Navigator({{"/", [](const tk::RouteSettings&) -> QWidget* { return new QWidget; }, nullptr}}, routes,
                        &window);
  navigator->pushNamed("/");
  navigator->resize(window.size());
  navigator->show();
  AppNavigator::setRootNavigator(navigator);
  maps->selectNode("n", false);
  // No value cancels the dialog, two spaces are submitted as a blank name, and the last is a real
  // name with spaces around it.
  for (const std::optional<QString> name : {std::optional<QString>(), std::optional<QString>("  "),
                                            std::optional<QString>(" 期末 ")}) {
    notices.clear();
    bool done = false;
    // The lambda captures nothing and takes what it needs as parameters. Those are kept in the
    // coroutine's frame, whereas captures would live in the lambda object, which is gone after
    // this statement while the coroutine still waits for the dialog.
    tk::detach([](MindMapMachine& machine, QWidget& context, bool& finished) -> QCoro::Task<> {
      co_await machine._handdleNodeToolTapAsync(&context, "加入复习");
      finished = true;
    }(*machine, window, done), "adding the node's card to review");
    HomeDialog* dialog = nullptr;
    ASSERT_TRUE(eventually([&] { return (dialog = HomeDialog::top()) != nullptr; }, "the group name dialog"));
    EXPECT_EQ(dialog->title(), "新增复习组");
    if (name) dialog->findChild<QLineEdit*>()->setText(*name);
    for (QPushButton* button : dialog->actions())
      if (button->text() == (name ? "创建" : "取消")) button->click();
    ASSERT_TRUE(eventually([&] { return done; }, "the addition"));
    // The real name leaves the loop body here, since it does make a group and a notice; these are
    // checked after the loop.
    if (name && !name->trimmed().isEmpty()) continue;
    EXPECT_TRUE(notices.isEmpty());
    EXPECT_TRUE(query("SELECT id FROM ReviewCardGroups").empty());
  }
  // The root navigator is global, while this one belongs to the test's window, so it is withdrawn
  // before the window goes.
  AppNavigator::setRootNavigator(nullptr);
  EXPECT_EQ(notices, QStringList{"已添加到复习组"});
  const auto groups = query("SELECT id, name FROM ReviewCardGroups");
  ASSERT_EQ(groups.size(), 1u);
  // Typed as " 期末 ", stored without the spaces.
  EXPECT_EQ(groups.front().at("name").get<std::string>(), "期末");
  const QString groupId = QString::fromStdString(groups.front().at("id").get<std::string>());
  EXPECT_EQ(reviews->getCurrentReviewGroupIdForStudySet("set"), std::optional<QString>(groupId));
  EXPECT_EQ(query("SELECT groupId FROM ReviewCards").front().at("groupId").get<std::string>(), groupId.toStdString());
}

TEST_F(MindMapMachineNodeBarTest, StyleRecoloursTheNodesCardAndRestylesItsFirstExtractOnly) {
  const auto openPanel = [&](const QString& nodeId) -> ExtractStylePanel* {
    maps->selectNode(nodeId, false);
    // Detached because the panel has to be found and clicked while the action is still under way.
    tk::detach(machine->_handdleNodeToolTapAsync(&window, "样式"), "the style dialog");
    EXPECT_TRUE(eventually([&] { return stylePanelOn(window) != nullptr; }, "the style panel"));
    return stylePanelOn(window);
  };
  ExtractStylePanel* panel = openPanel("n");
  ASSERT_TRUE(panel);
  const auto styles = shownIn<ExtractStyleChoiceButton>(*panel);
  ASSERT_EQ(styles.size(), 3u);
  QTest::mouseClick(styles[1], Qt::LeftButton);
  EXPECT_TRUE(eventually([&] { return cards->contents.at("ccard")->content.extractDisplayStyle == EExtractDisplayStyle::fill; },
                         "the extract restyled"));
  // Fetched only after the restyling is done, because a rebuild of the panel would have replaced
  // swatches fetched before it.
  const auto swatches = shownIn<ExtractPaletteColorButton>(*panel);
  ASSERT_EQ(swatches.size(), kExtractPaletteColors.size());
  QTest::mouseClick(swatches[2], Qt::LeftButton);
  EXPECT_TRUE(eventually([&] { return cards->cards.at("card")->card.color == kExtractPaletteColors[2]; },
                         "the card recoloured"));
  // Deleted at once, so that the next openPanel cannot take this panel for the new one.
  delete panel;

  // A typed card has no extract to restyle: only its colours.
  addRootCardNode("typed", "typed-card", QPointF(400, 300), EPickType::textInput);
  panel = openPanel("typed");
  ASSERT_TRUE(panel);
  EXPECT_TRUE(shownIn<ExtractStyleChoiceButton>(*panel).empty());
  EXPECT_EQ(shownIn<ExtractPaletteColorButton>(*panel).size(), kExtractPaletteColors.size());
  delete panel;
}

TEST_F(MindMapMachineNodeBarTest, FillStoresThePickedColourAndACancelledPickerNothing) {
  // No pointer event has set a point here, so the test gives one before tapping. The new board is
  // left selected, and the fill action then works on it.
  machine->pendingCanvasPoint = QPointF(10, 20);
  tap("背景板");
  ASSERT_TRUE(maps->selectedBackgroundBoard);
  const auto board = maps->selectedBackgroundBoard;
  const auto pick = [&](std::optional<QColor> colour) {
    tk::detach(machine->_handdleNodeToolTapAsync(&window, "填充"), "filling a board");
    QColorDialog* dialog = nullptr;
    EXPECT_TRUE(eventually([&] { return (dialog = window.findChild<QColorDialog*>()) != nullptr; }, "the picker"));
    if (!dialog) return;
    EXPECT_EQ(dialog->windowTitle(), "选择填充颜色");
    // The picker starts from the board's present colour; rgb() leaves alpha out of the comparison
    // on both sides.
    EXPECT_EQ(dialog->currentColor().rgb(), QColor::fromRgba(board->fillColor).rgb());
    if (colour) {
      dialog->setCurrentColor(*colour);
      dialog->accept();
    } else {
      dialog->reject();
    }
    // Gives the closed picker time to go, so that the next pick does not find it in the window
    // again.
    QTest::qWait(20);
  };
  // Cancelling comes first, while the board still has its initial colour, so any change would
  // show.
  pick(std::nullopt);
  EXPECT_EQ(board->fillColor, MindMapMachine::boardFillColor);
  pick(QColor(0x33, 0x66, 0x99));
  EXPECT_TRUE(eventually([&] { return board->fillColor == QColor(0x33, 0x66, 0x99).rgba(); }, "the board filled"));
  // Read as 64 bits because the opaque colour 0xFF336699 is 4281558681, beyond the range of a
  // signed 32-bit integer.
  EXPECT_EQ(query("SELECT fillColor FROM MindMapBackgroundBoards")[0].at("fillColor").get<qint64>(),
            qint64(QColor(0x33, 0x66, 0x99).rgba()));
  EXPECT_EQ(maps->selectedBackgroundBoard, board);
}

}  // namespace mind_map_machine_node_bar_test

/*
 * Opens the setting panels of a real document toolbar in a shown window and works their controls
 * as a user would. Tool presses go through handleToolAction, the open panel is found by object
 * name in the toolbar's panel host, and its switches, sliders and cards are clicked or dragged.
 * Effects are read from the controllers in the shared container and, once the asynchronous saves
 * have landed, from the module-setting rows in the database. The controllers must be registered
 * before the toolbar is built and stay registered until it is deleted. A separate test checks the
 * style tiles by counting pixels.
 */
#include "pages/study/document_toolbar.h"

#include "app/database/repos_test_fixture.h"
#include "app/pages/command/registered_fake.h"
#include "controllers/auto_extract_style_controller.h"
#include "controllers/draw_controller.h"
#include "controllers/laser_pointer_controller.h"
#include "controllers/lasso_controller.h"
#include "controllers/pdf_tool_controller.h"
#include "controllers/tape_controller_impl.h"
#include "pages/command/command_manager.h"
#include "pages/study/extract_style_choice_button.h"
#include "pages/study/palette_color_picker.h"
#include "pages/study/state_machine/page_tool_factory.h"
#include "pages/study/tape_setting_panel.h"
#include "pages/study/tool_choice_card.h"
#include "pages/study/tool_bar_helper.h"
#include "pages/study/tool_palette_slots.h"
#include "pages/study/tool_panel_host.h"
#include "pages/study/tool_setting_switch.h"
#include "pages/study/tool_slider_row.h"
#include "pages/study/tool_switch_row.h"
#include "support/eventually.h"
#include "support/fake_document_controller.h"
#include "support/kind_tool.h"
#include "support/recording_canvas.h"
#include "support/screenshot.h"
#include "support/stub_document_layer_controller.h"
#include "theme/app_theme.h"
#include "toolkit/di/container.h"
#include "toolkit/ui/overlay_host.h"

#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QStackedWidget>
#include <QTest>
#include <QVBoxLayout>

namespace {

using tk::test::run;

// Keeps the chosen styles in memory and counts the changes in place of a save, so a test can tell
// a new choice from a repeated one.
class RecordingExtractStyles : public AutoExtractStyleController {
 public:
  // The body has no co_await and a QCoro task starts at once, so the value and the count are up to
  // date when the call returns.
  QCoro::Task<void> setCurrentDefaultTextStyleAsync(EExtractDisplayStyle style) override {
    if (defaultTextStyle.set(style)) ++saves;
    co_return;
  }
  QCoro::Task<void> setCurrentDefaultRectStyleAsync(EExtractDisplayStyle style) override {
    if (defaultRectStyle.set(style)) ++saves;
    co_return;
  }
  // Shared by both setters: one text change and one rect change make 2.
  int saves = 0;
};

// Set, layer, page and geometry are the same for each tape, so the tests tell them apart by id,
// file and covered. That flag goes into isVisual: true is a covering tape, false a revealed one.
Tape panelTape(const QString& id, const QString& file, bool covered) {
  return Tape{.id = id, .studySetId = "set", .filePathName = file, .layerId = "l", .pageNumber = 1,
              .style = ETextureStyle::solid, .color = 0xFF00FF00, .width = 5, .start = {10, 10}, .end = {90, 10},
              .isVisual = covered};
}

StudyDocument pdf(const QString& name) {
  return StudyDocument{.studysetId = "set", .filePathName = name, .type = DocumentType::pdf, .kuotuLeft = 0, .kuotuRight = 0};
}

class ToolSettingPanelsTest : public ReposTest {
 protected:
  // Everything is registered and its settings are loaded before the toolbar is created at the end.
  ToolSettingPanelsTest() {
    documents->displayed = {pdf("a.pdf")};
    auto& container = tk::Container::instance();
    container.put<PdfToolController>(tools);
    container.put<PageToolFactory>(factory);
    container.put<DrawController>(std::make_shared<DrawController>(StudySet{.id = "set", .name = {}, .dir = {}}));
    container.put<CommandManager>(std::make_shared<CommandManager>());
    container.put<LassoController>(lasso);
    container.put<LaserPointerController>(laser);
    container.put<TapeController>(tapes);
    // run waits for each load, so no test starts while a load could still replace a value it has
    // just set.
    run(lasso->settingsLoadedAsync());
    run(laser->settingsLoadedAsync());
    run(tapes->ensureLoadedAsync());
    run(tapes->settingsLoadedAsync());
    // Presses select plain KindTool objects instead of real tools. The kind is captured by value
    // because the maker is called after the loop variable is gone.
    for (const PageToolKind kind : {PageToolKind::lasso, PageToolKind::laserPointer, PageToolKind::tape})
      factory->registerMaker(kind, [kind] { return std::make_shared<KindTool>(kind); });
    // A fixed size keeps the point (990, 690), which a test presses to close a panel, inside the
    // window near its bottom right corner.
    window.resize(1000, 700);
    overlays = new tk::OverlayHost(window);
    auto* column = new QVBoxLayout(&window);
    // Both callbacks write into members of the fixture, which outlive the toolbar because the
    // destructor deletes it first.
    toolbar = new DocumentToolbar(&window, {.showMessage = [this](const QString& message) { shown << message; },
                                            .captureRegion = [this](bool hideApp) -> QCoro::Task<std::optional<QByteArray>> {
                                              captures << hideApp;
                                              // No picture is returned; the tests need just the
                                              // flag that was passed in.
                                              co_return std::nullopt;
                                            }});
    column->addWidget(toolbar);
    column->addStretch();
    window.show();
    QTest::qWaitForWindowExposed(&window);
  }
  // The toolbar goes first, while its controllers can still be found. Deleting it also takes it
  // out of the window's children, so the window does not delete it a second time.
  ~ToolSettingPanelsTest() override {
    delete toolbar;
    // Ten waits of 10 ms run the event loop, so work still pending after the deletion can end
    // before the controllers are removed.
    for (int turn = 0; turn < 10; ++turn) QTest::qWait(10);
    auto& container = tk::Container::instance();
    // Removal runs in the reverse of the order in which the constructor registered them.
    for (auto remove : {&tk::Container::remove<TapeController>, &tk::Container::remove<LaserPointerController>,
                        &tk::Container::remove<LassoController>, &tk::Container::remove<CommandManager>,
                        &tk::Container::remove<DrawController>, &tk::Container::remove<PageToolFactory>,
                        &tk::Container::remove<PdfToolController>})
      (container.*remove)(true);
  }
  ToolPanelHost& host() const { return toolbar->toolPanels(); }
  // The body of the open panel, by its name.
  QWidget* panel(const char* name) const {
    // The search goes through all levels below the open panel. Null means that no panel is open or
    // that another one is, so the tests use it both to prove a panel open and to prove it
    // replaced.
    return host().panel() ? host().panel()->findChild<QWidget*>(QString::fromLatin1(name)) : nullptr;
  }
  // The widgets of that class inside the open panel; the panel widgets
  // carry no meta-object of their own, so the class is told apart here.
  template <typename T>
  QList<T*> all(const char* panelName) const {
    // The result is empty when the named panel is not open. Otherwise it keeps the order of
    // findChildren, and tests that pick by index rely on that order.
    QList<T*> found;
    if (QWidget* body = panel(panelName))
      for (QWidget* widget : body->findChildren<QWidget*>())
        if (auto* match = dynamic_cast<T*>(widget)) found << match;
    return found;
  }
  // The first one, or the first one that shows the text.
  template <typename T>
  T* child(const char* panelName, const QString& text = {}) const {
    // With no text the first candidate wins. Otherwise the whole text must equal that of a label
    // inside the candidate or, for a button, its own text.
    for (T* candidate : all<T>(panelName)) {
      if (text.isEmpty()) return candidate;
      for (const QLabel* label : candidate->template findChildren<QLabel*>())
        if (label->text() == text) return candidate;
      // Must be decided at compile time: T may be a row or a card without a text() method, and a
      // plain if would not compile for it.
      if constexpr (std::is_base_of_v<QAbstractButton, T>)
        if (candidate->text() == text) return candidate;
    }
    return nullptr;
  }
  // The row is searched anew on each call, so the switch belongs to the panel that is open now.
  // Null when no row carries the label.
  ToolSettingSwitch* switchOf(const char* panelName, const QString& label) const {
    ToolSwitchRow* row = child<ToolSwitchRow>(panelName, label);
    return row ? &row->toggle() : nullptr;
  }
  // Lets the panels run for a while: only for checks that nothing happens.
  void settle() {
    for (int turn = 0; turn < 10; ++turn) QTest::qWait(5);
  }
  // A row that has not been written yet reads as a default Json, so a polling condition can look
  // into it and simply be false until the save lands.
  tk::Json storedOrNull(const QString& moduleName) { return stored(moduleName).value_or(tk::Json()); }
  // Reads the database row itself, not the controller, and so tells a stored value from one that
  // is merely set in memory. Empty when the module has no row.
  std::optional<tk::Json> stored(const QString& moduleName) {
    const auto row = run(ModuleSettingRepos().getByModuleNameAsync(moduleName));
    return row ? std::optional<tk::Json>(tk::json::parse(row->settingsData)) : std::nullopt;
  }

  RegisteredFake<DocumentController, FakeDocumentController> documents;
  // Starting with a tool of another kind makes the first press on lasso, laser or tape a change of
  // tool, not a repeated press.
  std::shared_ptr<PdfToolController> tools = std::make_shared<PdfToolController>(std::make_shared<KindTool>(PageToolKind::other));
  std::shared_ptr<PageToolFactory> factory = std::make_shared<PageToolFactory>();
  std::shared_ptr<LassoController> lasso = std::make_shared<LassoController>();
  std::shared_ptr<LaserPointerController> laser = std::make_shared<LaserPointerController>();
  // Held as the implementation type and registered under TapeController. Its set id equals the one
  // in panelTape, so the added tapes belong to this study set.
  std::shared_ptr<TapeControllerImpl> tapes =
      std::make_shared<TapeControllerImpl>(StudySet{.id = "set", .name = "set", .dir = "set"});
  QWidget window;
  tk::OverlayHost* overlays;
  DocumentToolbar* toolbar;
  // Messages the toolbar asked to show, in order.
  QStringList shown;
  // One entry for each capture asked for, holding its hideApp flag.
  QList<bool> captures;
};

// Goes from tool to tool without closing anything by hand, so each new panel has to replace the
// one before it.
TEST_F(ToolSettingPanelsTest, ASecondPressOpensTheToolsPanelAndOnlyOnePanelIsOpenAtATime) {
  toolbar->handleToolAction(DocumentTool::lasso);
  EXPECT_FALSE(host().isOpen()) << "the first press only selects the tool";
  toolbar->handleToolAction(DocumentTool::lasso);
  EXPECT_TRUE(panel("lasso_setting_panel"));
  // The first of the two presses selects the tool and the second opens its panel; later tests use
  // the same loop.
  for (int press = 0; press < 2; ++press) toolbar->handleToolAction(DocumentTool::laserPointer);
  EXPECT_TRUE(panel("laser_pointer_setting_panel"));
  EXPECT_FALSE(panel("lasso_setting_panel"));
  toolbar->handleToolAction(DocumentTool::screenshot);
  EXPECT_TRUE(panel("screenshot_setting_panel")) << "the screenshot panel opens on every press";
  for (int press = 0; press < 2; ++press) toolbar->handleToolAction(DocumentTool::tage);
  EXPECT_TRUE(panel("tape_setting_panel"));
  // Replaced panels may leave their overlays a little later, so the count is polled until the tape
  // panel's overlay is the last one.
  EXPECT_TRUE(tk::test::eventually([&] { return overlays->overlays().size() == 1u; }, "the earlier panels to go"))
      << overlays->overlays().size();

  // A press beside the panel closes it.
  QTest::mouseClick(overlays->overlays().back(), Qt::LeftButton, {}, QPoint(990, 690));
  EXPECT_FALSE(host().isOpen());
  // Each tool pressed here has its controller, so no message about an unavailable tool may appear.
  EXPECT_TRUE(shown.isEmpty());
}

TEST_F(ToolSettingPanelsTest, TheExtractStylePanelOpensOnlyOnceItsControllerIsThere) {
  // With an extraction tool already current, a single press counts as the repeated one that asks
  // for the panel.
  tools->setNewTool(std::make_shared<KindTool>(PageToolKind::extraction));
  toolbar->handleToolAction(DocumentTool::autoExtract);
  EXPECT_FALSE(host().isOpen());
  EXPECT_EQ(shown, QStringList{DocumentToolbar::unavailableTool});

  // Registers the controller for the rest of this test; the same press that was refused above now
  // opens the panel.
  RegisteredFake<AutoExtractStyleController, RecordingExtractStyles> styles;
  toolbar->handleToolAction(DocumentTool::autoExtract);
  ASSERT_TRUE(panel("auto_extract_setting_panel"));
  const auto tiles = all<ExtractStyleChoiceButton>("auto_extract_setting_panel");
  ASSERT_EQ(tiles.size(), 6);
  // Tile 5 sets the rect style to border and tile 1 the text style to fill. The second click on
  // tile 5 repeats the current choice, so three clicks give two saves.
  tiles[5]->click();
  tiles[5]->click();
  tiles[1]->click();
  EXPECT_EQ(styles->defaultRectStyle.value(), EExtractDisplayStyle::border);
  EXPECT_EQ(styles->defaultTextStyle.value(), EExtractDisplayStyle::fill);
  EXPECT_EQ(styles->saves, 2) << "choosing the current style again stores nothing";
  EXPECT_TRUE(tiles[1]->isSelectedStyle());
  EXPECT_FALSE(tiles[0]->isSelectedStyle());
}

// Follows each setting along its whole path: control, controller value, stored row, and a new
// controller that loads the row.
TEST_F(ToolSettingPanelsTest, LassoAndLaserControlsWriteThroughTheirControllersAndAreReadBack) {
  for (int press = 0; press < 2; ++press) toolbar->handleToolAction(DocumentTool::lasso);
  ToolSettingSwitch* pictures = switchOf("lasso_setting_panel", QStringLiteral("图片"));
  ASSERT_TRUE(pictures);
  EXPECT_TRUE(pictures->isChecked());
  pictures->click();
  EXPECT_FALSE(lasso->selectPicture.value());
  // Changed through the controller and not the panel, to show that the rows also follow changes
  // made elsewhere.
  run(lasso->setSelectTapeAsync(false));
  EXPECT_FALSE(switchOf("lasso_setting_panel", QStringLiteral("胶带"))->isChecked()) << "rows follow the settings";

  for (int press = 0; press < 2; ++press) toolbar->handleToolAction(DocumentTool::laserPointer);
  ToolSliderRow* width = child<ToolSliderRow>("laser_pointer_setting_panel", QStringLiteral("粗细"));
  ASSERT_TRUE(width);
  EXPECT_EQ(width->valueText(), "1mm") << "0.75 shows as whole millimetres";
  // Marks the handle as held, so the setValue below acts like a drag: controller and label follow
  // at once, while saving waits for the release.
  width->slider().setSliderDown(true);
  width->slider().setValue(width->slider().maximum());
  EXPECT_EQ(laser->strokeWidth.value(), 15);
  EXPECT_EQ(width->valueText(), "15mm");
  settle();
  // The row still holds the default 0.75 although the controller is already at 15.
  EXPECT_EQ(storedOrNull(LaserPointerController::settingsModuleName)["strokeWidth"], 0.75)
      << "a moving slider stores nothing";
  // Letting go makes QSlider emit sliderReleased, which ends the drag and lets the width be saved.
  width->slider().setSliderDown(false);
  const auto dot = all<ToolChoiceCard>("laser_pointer_setting_panel").at(1);
  dot->click();
  // The lasso and laser rows are saved separately and asynchronously. Both must have landed before
  // new controllers load them, or the checks below could read old values.
  ASSERT_TRUE(tk::test::eventually(
      [&] {
        tk::Json laserRow = storedOrNull(LaserPointerController::settingsModuleName);
        return laserRow["strokeWidth"] == 15 && laserRow["mode"] == int(LaserPointerMode::dot) &&
               storedOrNull(LassoController::settingsModuleName)["selectPicture"] == false;
      },
      "the stored settings"));

  // New controllers share no memory with the registered ones, so what they report comes from the
  // database. They are not put into the container, so onInit is called by hand.
  const auto rereadLasso = std::make_shared<LassoController>();
  rereadLasso->onInit();
  run(rereadLasso->settingsLoadedAsync());
  EXPECT_FALSE(rereadLasso->selectPicture.value());
  // Never touched in this test: saving one switch must leave the others as they were.
  EXPECT_TRUE(rereadLasso->selectText.value());
  const auto rereadLaser = std::make_shared<LaserPointerController>();
  rereadLaser->onInit();
  run(rereadLaser->settingsLoadedAsync());
  EXPECT_EQ(rereadLaser->strokeWidth.value(), 15);
  EXPECT_EQ(rereadLaser->mode.value(), LaserPointerMode::dot);
}

TEST_F(ToolSettingPanelsTest, TheSelectedColourSlotOpensThePickerWhoseColourReplacesItAndACancelChangesNothing) {
  for (int press = 0; press < 2; ++press) toolbar->handleToolAction(DocumentTool::laserPointer);
  ToolPaletteSlots* swatches = child<ToolPaletteSlots>("laser_pointer_setting_panel");
  ASSERT_TRUE(swatches);
  // A copy, not a reference, so it still holds the old colours after the controller has changed.
  const PaletteColors before = laser->paletteColors.value();
  // The first click on slot 3 selects it and takes over its colour; a click on the slot that is
  // already selected opens the picker.
  QTest::mouseClick(swatches, Qt::LeftButton, {}, swatches->slotCenter(3));
  EXPECT_EQ(laser->selectedPaletteIndex.value(), 3);
  EXPECT_EQ(laser->color.value(), before[3]);

  QTest::mouseClick(swatches, Qt::LeftButton, {}, swatches->slotCenter(3));
  ASSERT_TRUE(host().paletteColorPicker());
  // Closing without confirm is the cancel case.
  host().paletteColorPicker()->closePicker();
  settle();  // time for a change that must not come
  EXPECT_EQ(laser->paletteColors.value(), before);

  QTest::mouseClick(swatches, Qt::LeftButton, {}, swatches->slotCenter(3));
  ASSERT_TRUE(host().paletteColorPicker());
  host().paletteColorPicker()->hexField().setText("#00ff00");
  host().paletteColorPicker()->confirm();
  ASSERT_TRUE(tk::test::eventually([&] { return laser->paletteColors.value() != before; }, "the picked colour"));
  // qRgb builds both sides with full alpha, so just red, green and blue are compared and the alpha
  // of the laser colour plays no part.
  EXPECT_EQ(qRgb(qRed(laser->color.value()), qGreen(laser->color.value()), qBlue(laser->color.value())), qRgb(0, 255, 0));
  // Slot and current colour must agree completely, alpha included.
  EXPECT_EQ(laser->paletteColors.value()[3], laser->color.value());
}

TEST_F(ToolSettingPanelsTest, TheTapeSwitchCoversEveryTapeOfTheShownDocumentsOnce) {
  // One document is shown twice and one viewport is empty, so the names have to be freed of
  // duplicates and gaps.
  documents->displayed = {pdf("a.pdf"), pdf("a.pdf"), std::nullopt, pdf("b.pdf")};
  for (int press = 0; press < 2; ++press) toolbar->handleToolAction(DocumentTool::tage);
  // Inside this test the name hides the fixture's all template.
  ToolSettingSwitch* all = switchOf("tape_setting_panel", QStringLiteral("显示全部胶带"));
  ASSERT_TRUE(all);
  EXPECT_FALSE(all->isChecked()) << "no tape at all";
  all->click();
  settle();  // time for a switch that must not turn on
  EXPECT_FALSE(all->isChecked());

  // For the shown a.pdf and b.pdf, t1 covers and t2 does not, so the switch is off. t3 lies in
  // c.pdf, which is not displayed.
  ASSERT_TRUE(run(tapes->addTapesAsync({panelTape("t1", "a.pdf", true), panelTape("t2", "b.pdf", false), panelTape("t3", "c.pdf", false)})));
  EXPECT_FALSE(all->isChecked()) << "one tape is revealed";
  all->click();
  // The click starts an asynchronous update, so t2 is polled before the rest is checked.
  ASSERT_TRUE(tk::test::eventually([&] { return tapes->getTape("b.pdf", "t2")->isVisual; }, "the tapes revealed"));
  // On although t3 is still revealed: the switch counts just the tapes of displayed documents.
  EXPECT_TRUE(all->isChecked());
  EXPECT_TRUE(tapes->getTape("b.pdf", "t2")->isVisual);
  EXPECT_FALSE(tapes->getTape("c.pdf", "t3")->isVisual) << "a document no viewport shows keeps its state";
  // Four viewports give two names, in the order in which they first appear.
  EXPECT_EQ(TapeSettingPanel::collectVisibleTapeDocNames(*documents), (QStringList{"a.pdf", "b.pdf"}));
}

TEST_F(ToolSettingPanelsTest, TheTapeStyleSectionFollowsTheCategoryAndTheWidthIsStoredOnRelease) {
  for (int press = 0; press < 2; ++press) toolbar->handleToolAction(DocumentTool::tage);
  // The panel pointer is used directly, so the two presses above must have opened it.
  auto* section = panel("tape_setting_panel")->findChild<QStackedWidget*>("tape_style_section");
  ASSERT_TRUE(section);
  EXPECT_EQ(section->currentWidget()->objectName(), "tape_pattern_section") << "pattern by default";
  child<ToolChoiceCard>("tape_setting_panel", QStringLiteral("纯色"))->click();
  EXPECT_EQ(section->currentWidget()->objectName(), "tape_color_section");
  child<ToolChoiceCard>("tape_setting_panel", QStringLiteral("图案"))->click();
  EXPECT_EQ(section->currentWidget()->objectName(), "tape_pattern_section");

  ToolSliderRow* width = child<ToolSliderRow>("tape_setting_panel", QStringLiteral("粗细"));
  ASSERT_TRUE(width);
  EXPECT_EQ(width->valueText(), "5.0mm");
  width->slider().setSliderDown(true);
  // One step above the minimum reads 1.1mm: the slider holds whole numbers, so fractions of a
  // millimetre are scaled into its steps.
  width->slider().setValue(width->slider().minimum() + 1);
  EXPECT_EQ(width->valueText(), "1.1mm");
  settle();
  // stored() is dereferenced directly, so the row has to exist before the first release; it still
  // holds the default 5.0.
  EXPECT_EQ((*stored(TapeControllerImpl::settingsModuleName))["tapeWidth"], 5.0) << "a moving slider stores nothing";
  width->slider().setSliderDown(false);
  EXPECT_TRUE(tk::test::eventually(
      [&] { return storedOrNull(TapeControllerImpl::settingsModuleName)["tapeWidth"] == 1.1; }, "the stored width"));
}

// Names the same writable layer for whatever file is asked about.
class WritableLayers : public StubDocumentLayerController {
 public:
  std::optional<QString> requireWritableLayerId(const QString&) override { return QStringLiteral("layer"); }
};

TEST_F(ToolSettingPanelsTest, TheScreenshotPanelKeepsItsHideSwitchAndItsButtonClosesItBeforeTheCapture) {
  // Both fakes are registered for this test alone, and the displayed document becomes an infinite
  // canvas instead of the fixture's PDF.
  RegisteredFake<InfiniteCanvasController, RecordingCanvas> canvas;
  RegisteredFake<DocumentLayerController, WritableLayers> layers;
  documents->displayed = {StudyDocument{.filePathName = "c.canvas", .type = DocumentType::infiniteCanvas}};
  canvas->viewportCenters[{"c.canvas", 0}] = QPointF(1, 2);
  toolbar->handleToolAction(DocumentTool::screenshot);
  ToolSettingSwitch* hide = switchOf("screenshot_setting_panel", QStringLiteral("隐藏本应用"));
  ASSERT_TRUE(hide);
  EXPECT_FALSE(hide->isChecked());
  hide->click();
  // The switch is looked up again after this press because the earlier pointer may belong to a
  // panel that has been replaced.
  toolbar->handleToolAction(DocumentTool::screenshot);
  EXPECT_TRUE(switchOf("screenshot_setting_panel", QStringLiteral("隐藏本应用"))->isChecked())
      << "the flag lives as long as the pane";
  child<QPushButton>("screenshot_setting_panel", QStringLiteral("开始截图"))->click();
  // Checked right after the click, without waiting: the panel is closed at once, while the capture
  // is polled for below.
  EXPECT_FALSE(host().isOpen());
  ASSERT_TRUE(tk::test::eventually([&] { return !captures.isEmpty(); }, "the capture"));
  // Exactly one capture, and its true comes from the hide switch set above.
  EXPECT_EQ(captures, QList<bool>{true});
}

}  // namespace

namespace {

// The share of a tile's pixels that lie close to a colour.
double shareOfPixelsNearColour(const QImage& image, const QColor& colour) {
  // A pixel counts when its three channel differences add up to less than 24: differences of 6, 5
  // and 7 make 18 and count, three times 8 make 24 and do not. Alpha is ignored.
  int near = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      near += std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) +
                  std::abs(c.blue() - colour.blue()) <
              24;
    }
  // The cast keeps the fraction, which integer division would cut to 0. The image must not be
  // empty, or the result is not a number.
  return double(near) / (image.width() * image.height());
}

TEST(ExtractStyleChoiceButtonTest, TilesLieOnTheThemesSurfaceWithReadableLabels) {
  for (const bool dark : {false, true}) {
    QWidget window;
    AppTheme::apply(window, dark);
    window.resize(300, 110);
    auto* row = new QHBoxLayout(&window);
    std::vector<ExtractStyleChoiceButton*> tiles;
    for (const auto style : {EExtractDisplayStyle::borderFill, EExtractDisplayStyle::fill, EExtractDisplayStyle::border}) {
      // The middle tile is the selected one, so tiles[0], which is measured below, is drawn in its
      // unselected state.
      tiles.push_back(new ExtractStyleChoiceButton(
          &window, {.style = style, .color = QColor(0xFFFFB74D), .selected = style == EExtractDisplayStyle::fill}));
      row->addWidget(tiles.back());
    }
    window.show();
    QCoreApplication::processEvents();
    const QImage tile = tiles[0]->grab().toImage();
    EXPECT_GT(shareOfPixelsNearColour(tile, ToolBarHelper::toolSettingSurfaceColor(*tiles[0])), 0.5) << dark;
    // Letters cover little of a tile, hence the low bound: of 10,000 pixels, more than 50 must
    // have the label colour.
    EXPECT_GT(shareOfPixelsNearColour(tile, ToolBarHelper::toolSettingLabelColor(*tiles[0])), 0.005) << dark << ": the label is drawn";
    // lightnessF runs from 0 to 1, so a surface at 0.2 needs a label above 0.5.
    if (dark)
      EXPECT_GT(ToolBarHelper::toolSettingLabelColor(*tiles[0]).lightnessF(),
                ToolBarHelper::toolSettingSurfaceColor(*tiles[0]).lightnessF() + 0.3)
          << "a light label on the dark surface";
    tk::test::saveShotsAtEachRatio(window, QStringLiteral("extract_style_tiles_%1").arg(dark ? "dark" : "light"));
  }
}

}  // namespace

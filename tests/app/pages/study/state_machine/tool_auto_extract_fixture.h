/*
 * Sets up the extraction tool on a shown page view, with a card store, a command manager and a
 * toolbar that only records requests. A test calls show first, which creates the view and the tool
 * and waits for the page's text box, and then drags in global coordinates made from page points.
 * What happened is read from the recorded bars, the tool's data, the selected text or the card
 * contents in the database. Saves run as commands, so they are waited for before the database is
 * read.
 */
#pragma once

// The extraction tool over the test scene's three-page PDF, for its tests.

#include "pages/study/state_machine/tool_auto_extract.h"

#include "../../../../../tools/pdf_view_scene.h"
#include "controllers/continuous_extract_controller.h"
#include "controllers/pdf_card_controller_impl.h"
#include "database/repos/doc_card_content_repos.h"
#include "folira/widgets/pdf_text_render_box3.h"
#include "folira/widgets/pdf_viewer.h"
#include "folira/widgets/pdf_viewer_state.h"
#include "pages/command/command_manager.h"
#include "pages/study/state_machine/rect_extract_image_helper.h"
#include "support/fake_document_controller.h"
#include "support/screenshot.h"

#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

namespace tool_auto_extract_fixture {

using pdf_view_scene::wait;
using pdf_view_scene::waitUntil;
using Phase = DrawingPointerEvent::Phase;

// Records what the bars were asked to show.
class RecordingToolbar : public ToolAutoExtractToolbar {
 public:
  // One request to show a bar. Bars placed at a single point keep it in end and leave the start
  // and both heights at zero, and only the card bar fills the anchors.
  struct Shown {
    QString bar;
    QPointF end;
    double endHeight = 0;
    QPointF start;
    double startHeight = 0;
    Anchors anchors;
  };
  bool isShowing() const override { return showing; }
  // Hiding changes only the flag, so the requests already recorded stay available to the test.
  void hideToolbar() override { showing = false; }
  void showTextExtractingToolbar(QWidget*, const StudySet&, const QString&, PdfViewerController&, QPointF end,
                                 double endHeight, QPointF start, double startHeight) override {
    record({"text", end, endHeight, start, startHeight, {}});
  }
  void showRectExtractingToolbar(QWidget*, const StudySet&, ToolData&, const QString&, PdfViewerController&,
                                 QPointF end, double endHeight, QPointF start, double startHeight) override {
    record({"rect", end, endHeight, start, startHeight, {}});
  }
  void showSelectedCardToolbar(QWidget*, QPointF at, const StudySet&, const QString&, PdfViewerController&,
                               const Anchors& anchors) override {
    record({"card", at, 0, {}, 0, anchors});
  }
  void showPasteToolbar(QWidget*, QPointF at, const QString&, PdfViewerController&) override {
    record({"paste", at, 0, {}, 0, {}});
  }
  void showSelectedDrawObjectToolbar(QWidget*, QPointF at, const QString&, PdfViewerController&) override {
    record({"object", at, 0, {}, 0, {}});
  }
  // Requests are appended in the order they come, so the last entry is the bar shown most
  // recently.
  void record(Shown shown) {
    showing = true;
    bars.push_back(std::move(shown));
  }

  bool showing = false;
  std::vector<Shown> bars;
};

// The scene's three-page PDF in a page view whose current tool is the
// extraction tool, over a card store, a command manager and continuous
// extraction, driven by synthetic pointers.
class ToolAutoExtractTest : public ::testing::Test {
 protected:
  ToolAutoExtractTest() {
    StudyDocument document;
    document.filePathName = pdf_view_scene::Scene::filePathName;
    document.kuotuLeft = 20;
    document.kuotuRight = 20;
    documents->listed = {document};
    documents->opened = {document};
    documents->displayed = {document};
    auto& container = tk::Container::instance();
    container.put<DocumentController>(documents);
    container.put<PdfCardController>(store);
    container.put(commands);
    // Made after the other services are registered, so it can find them when it is constructed.
    // The store is then initialised to the end before a test adds cards to it.
    continuous = container.put(std::make_shared<ContinuousExtractController>());
    wait(store->initAsync());
  }
  ~ToolAutoExtractTest() override {
    view.reset();
    // The tool leaves while its services are still registered. A test that never called show has
    // no tool, hence the check. The services are then removed in the reverse order of their
    // registration.
    if (tool) tool->leave();
    tool.reset();
    auto& container = tk::Container::instance();
    container.remove<ContinuousExtractController>(true);
    container.remove<CommandManager>(true);
    container.remove<PdfCardController>(true);
    container.remove<DocumentController>(true);
  }

  // A view whose zoom shows the given stretch of the document, with text
  // boxes on the pages that show.
  void show(double zoom = 1, int page = 1, double pageY = 400, QSize size = QSize(700, 900), bool dark = false) {
    // The viewer is registered under the document's path before the tool is made, and moveTo comes
    // last because it needs the shown viewer.
    view = scene.show(size, dark);
    documents->viewers[pdf_view_scene::Scene::filePathName] = {scene.controller};
    tool = std::make_shared<ToolAutoExtract>(makeBars);
    scene.tools->setNewTool(tool);
    moveTo(zoom, page, pageY);
  }
  void moveTo(double zoom, int page, double pageY) {
    // Zoomed in, the view shows the left part of the page, where the lines begin.
    const QPointF centre = scene.controller->defaultToDocument(QPointF(zoom > 1 ? 250 : 297, pageY), page);
    // The matrix puts the chosen page point at the centre of the view at the given zoom.
    scene.controller->setValue(scene.controller->calcMatrixFor(centre, zoom));
    scene.settle();
    // Text boxes come some time after the page is shown, so this waits up to ten seconds for one
    // before selections are tried.
    waitUntil([&] { return boxOf(page) != nullptr; }, 10000);
  }
  // Returns null for a page with no text box yet, which is what moveTo polls for.
  std::shared_ptr<PdfTextRenderBox3> boxOf(int page) const {
    const auto& boxes = scene.controller->selectableRenderBoxes();
    const auto found = boxes.find(page);
    return found == boxes.end() ? nullptr : found->second;
  }
  QPointF onPage(QPointF point, int page = 1) const {
    return *scene.controller->documentToGlobal(scene.controller->defaultToDocument(point, page));
  }
  // A point on the text of line n (1-based) of a page.
  static QPointF onLine(int line, double x = 120) { return QPointF(x, 107 + (line - 1) * 15); }
  void send(Phase phase, QPointF global, int id = 1, PointerKind kind = PointerKind::mouse) {
    // Each event comes 40 ms after the one before, so the speed of a drag depends on the number of
    // points in its path and not on how fast the test runs.
    clock += std::chrono::milliseconds(40);
    view->handlePointer({kind, phase, 1, id, global, global, 1, 0, 1, Qt::NoButton, clock});
  }
  // The path needs at least one point. A single point gives a press and a release in place 40 ms
  // apart, while three points give four events, the release repeating the last point.
  void drag(std::vector<QPointF> path, PointerKind kind = PointerKind::mouse) {
    send(Phase::down, path.front(), 1, kind);
    for (std::size_t i = 1; i < path.size(); ++i) send(Phase::move, path[i], 1, kind);
    send(Phase::up, path.back(), 1, kind);
    QCoreApplication::processEvents();
  }
  // The page must have its text box. With nothing selected, the result is an empty string.
  QString selectedText(int page) const {
    return boxOf(page)->selectionInfo().text.value_or(QString());
  }
  // Valid only after show, since the tool does not exist before it.
  const ToolData& data() const { return *tool->toolData(0); }
  bool panEnabled() const { return view->viewer()->state().panEnabled(); }

  // The content arrives by value and is tied to this card, study set and file here, so a caller
  // sets its own id and what the test is about. The id must be set beforehand, as the card lists
  // it.
  std::shared_ptr<DocCardWithDetail> addCard(const QString& id, DocCardContent content) {
    auto card = std::make_shared<DocCardWithDetail>();
    card->card = {.id = id, .studysetId = scene.studySet.id, .title = {""}, .contentIds = {content.id}};
    content.cardId = id;
    content.studysetId = scene.studySet.id;
    content.filePathName = pdf_view_scene::Scene::filePathName;
    card->contents = {std::make_shared<DocCardContentEx>(content)};
    // A non-fatal check, because a fatal assertion cannot be used in a function that returns a
    // value.
    EXPECT_TRUE(wait(store->addNewDocCardAsync(card)));
    return card;
  }
  // Asks the database and not the card store, so a test sees what was really written and not what
  // is held in memory. Call settleSaves first if a command may still be running.
  std::optional<DocCardContent> storedContent(const QString& id) {
    return wait(DocCardContentRepos().getAsync(id, *wait(DBHelper::instance().database())));
  }
  // Waits for the commands first and then handles the events they may have posted.
  void settleSaves() {
    wait(commands->waitForPendingCommandsAsync());
    QCoreApplication::processEvents();
  }

  pdf_view_scene::Scene scene;
  std::shared_ptr<FakeDocumentController> documents = std::make_shared<FakeDocumentController>();
  // Built from the scene's study set, so the scene has to be declared before it.
  std::shared_ptr<PdfCardControllerImpl> store = std::make_shared<PdfCardControllerImpl>(scene.studySet);
  std::shared_ptr<CommandManager> commands = std::make_shared<CommandManager>();
  std::shared_ptr<ContinuousExtractController> continuous;
  std::shared_ptr<RecordingToolbar> bars = std::make_shared<RecordingToolbar>();
  // Hands the tool the same recorder on every call, so bars shows whatever the tool asked for.
  ToolAutoExtract::ToolbarMaker makeBars = [this](ToolAutoExtract&) -> std::shared_ptr<ToolAutoExtractToolbar> {
    return bars;
  };
  std::unique_ptr<PdfView> view;
  std::shared_ptr<ToolAutoExtract> tool;
  // Starts at the present time and moves on only as events are sent.
  std::chrono::microseconds clock = DrawingPointerEvent::now();
};

}  // namespace tool_auto_extract_fixture

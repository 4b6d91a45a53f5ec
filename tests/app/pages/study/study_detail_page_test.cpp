/*
 * Opens the study workspace through a real navigator, on a test database and a small PDF written
 * for each test, and checks what is painted, stored and released. A test first stores a set, then
 * pushes the route and waits for the page to finish opening; only after that does it fetch the
 * workspace's controllers from the shared container. Painting, loading and saving go on in the
 * event loop, so many checks poll until a state is reached. The fixture's destructor lets this
 * work run out before the data it uses goes away.
 */
#include "pages/study/document_tab.h"
#include "pages/study/study_detail_page.h"

#include "app/database/repos_test_fixture.h"
#include "binding/study_detail_page_binding.h"
#include "controllers/beautified_handwriting_recognition_service.h"
#include "controllers/document_layer_controller.h"
#include "controllers/draw_controller.h"
#include "controllers/mind_map_controller.h"
#include "controllers/study_timer_controller.h"
#include "database/repos/study_document_repos.h"
#include "database/repos/study_set_repos.h"
#include "pages/study/document_layer_panel.h"
#include "pages/study/document_layer_tile.h"
#include "controllers/document_controller.h"
#include "folira/widgets/pdf_viewer_controller.h"
#include "pages/study/document_toolbar.h"
#include "pages/study/document_view.h"
#include "pages/study/document_viewport.h"
#include "pages/study/pdf_view.h"
#include "pages/study/study_detail_top_bar.h"
#include "pages/study/single_input_dialog.h"
#include "pages/study/study_document_menu.h"
#include "base/app_navigator.h"
#include "routers/app_page.h"
#include "services/study_set_access_grants.h"
#include "support/eventually.h"
#include "support/fake_sync_controller.h"
#include "support/screenshot.h"
#include "theme/app_theme.h"
#include "support/test_strokes.h"
#include "toolkit/nav/navigator.h"
#include "base/app_paths.h"
#include "utils/study_set_detail_access_args.h"

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QLineEdit>
#include <QTest>
#include <QPushButton>
#include <QToolButton>

namespace {

using tk::test::run;

// The name is the key throughout: the file on disk, the document's row, its layers and its strokes
// are all found by it.
const QString kPdf = QStringLiteral("讲义.pdf");

// Counts what the workspace asks of the recogniser.
class CountingRecognition : public BeautifiedHandwritingRecognitionService {
 public:
  int prewarms = 0;
  int closes = 0;

  // Gives an empty result at once; these tests look only at when the service is warmed up and
  // closed.
  QCoro::Task<BeautifiedHandwritingRecognitionResult> recognizeAsync(DrawPathList) override { co_return {}; }
  QCoro::Task<void> prewarmAsync() override {
    ++prewarms;
    co_return;
  }
  QCoro::Task<void> closeAsync() override {
    ++closes;
    co_return;
  }
};

// A blank A5-ish page of 400 x 600 points.
void writePdf(const QString& path) {
  QPdfWriter writer(path);
  writer.setPageSize(QPageSize(QSizeF(400, 600), QPageSize::Point));
  writer.setPageMargins(QMarginsF());
  // At 72 dots per inch one painter unit is one point, and without margins the origin is the
  // corner of the page. The numbers below are therefore page points.
  writer.setResolution(72);
  QPainter painter(&writer);
  // The grey block ends at x = 80 and y = 40, well clear of the rows and columns that inkAlong
  // samples.
  painter.fillRect(QRectF(20, 20, 60, 20), QColor(200, 200, 200));
}

class StudyDetailPageTest : public ReposTest {
 protected:
  StudyDetailPageTest() { window.resize(1200, 800); }
  ~StudyDetailPageTest() override {
    // The mind maps write their master map while they load.
    if (tk::Container::instance().isRegistered<MindMapController>()) {
      try {
        tk::test::run(tk::Container::instance().find<MindMapController>()->initAsync());
      } catch (...) {
        // A failed load writes nothing more either.
      }
    }
    while (navigator->routeCount() > 0 && navigator->canPop()) navigator->pop();
    // Deleted while its parent window still lives. Qt then takes it out of the window's children,
    // so the window does not delete it a second time.
    delete navigator;
    // The workspace's last saves run on after it is gone; they end before
    // the data directory does.
    for (int turn = 0; turn < 20; ++turn) {
      // Objects given to deleteLater wait for a DeferredDelete event, which is delivered here by
      // name. With 10 ms of event loop after each of the 20 turns, this drains for about 200 ms.
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      QTest::qWait(10);
    }
    // The grants live in a singleton and the set's id is the same in each test, so a grant left
    // behind would open the protected set for the next one.
    StudySetAccessGrants::instance().revoke(set.id);
  }

  // Stores the set's row, then the folder with its PDF, then the document's row, so the file is
  // there before anything refers to it. A failed ASSERT in here leaves only this function; the
  // test that called it goes on.
  void storeSet(bool isProtected) {
    set = StudySet{.id = "0f8e4c1a-6b2d-4a7e-9c3f-5d1b2a8e7c40", .name = "期末复习", .dir = "", .isProtected = isProtected};
    ASSERT_TRUE(run(StudySetRepos().insertAsync(set, *database())));
    const QString folder = run(AppPaths::studySetDirectoryAsync(set.id));
    QDir().mkpath(folder);
    writePdf(folder + "/" + kPdf);
    ASSERT_TRUE(run(StudyDocumentRepos().insertAsync(StudyDocument{.studysetId = set.id,
                                                                    .filePathName = kPdf,
                                                                    .aliasName = "讲义",
                                                                    .type = DocumentType::pdf,
                                                                    .creationTime = QDateTime::currentDateTime(),
                                                                    .kuotuLeft = 0,
                                                                    .kuotuRight = 0})));
  }
  // Takes either a StudySet or StudySetDetailAccessArgs as the route's argument. It returns null
  // when the route on top is not the workspace, and otherwise comes back only after openedAsync
  // has finished, so callers can use the documents and views right away.
  StudyDetailPage* openWorkspace(std::any argument) {
    navigator->pushNamed("/study/detail", std::move(argument));
    auto* page = dynamic_cast<StudyDetailPage*>(navigator->currentWidget());
    if (page) {
      window.show();
      run(page->openedAsync());
    }
    return page;
  }
  // A horizontal stroke across the page at height y, in page points.
  void drawStroke(const QString& id, const QString& layerId, double y) {
    // Makes 29 points from x = 60 to x = 340, which reaches past both ends of the span from 120 to
    // 280 that inkAlong reads.
    std::vector<DrawPoint> points;
    for (int x = 60; x <= 340; x += 10) points.push_back({double(x), y, 0.5});
    auto stroke = std::make_shared<DrawPath>(tk::test::makeStroke({.id = id,
                                                                   .points = points,
                                                                   .width = 4,
                                                                   .position = EPositionType::pdfPage,
                                                                   .filePathName = kPdf})
                                                 .copyWith({.studySetId = set.id, .layerId = layerId}));
    // The draw controller comes from the container, so the workspace has to be open before a
    // stroke can be added.
    ASSERT_TRUE(run(tk::Container::instance().find<DrawController>()->addPathAsync(kPdf, {stroke})));
  }
  // Reads the database directly, past the controller, to prove that a flag was stored. A column
  // name cannot be a bound value in SQL, so it is put into the text, while the id is bound. The
  // layer must have a row, as the first one is taken unchecked.
  qint64 flagOf(const QString& layerId, const char* column) {
    return query(QStringLiteral("SELECT %1 AS v FROM DocumentLayers WHERE id = ?").arg(column), {layerId.toStdString()})
        .front()["v"]
        .get<qint64>();
  }
  // Darkness of the page view along a row of page 1, 0 for white.
  static int inkAlong(PdfView& view, double yPoints) {
    QApplication::processEvents();
    const QImage image = view.grab().toImage();
    const PdfViewerController& controller = *view.controller();
    int dark = 0;
    // Walks the middle of the 400-point page, from x = 120 to just under 280, one point at a time.
    for (double x = 400 * 0.3; x < 400 * 0.7; x += 1) {
      const auto global = controller.documentToGlobal(controller.defaultToDocument(QPointF(x, yPoints), 1));
      const QPoint local = view.mapFromGlobal(global->toPoint());
      // Keeps the darkest pixel of the row rather than a sum, so a thin line is enough: black
      // gives 255 and white 0. Points outside the picture are skipped, so a row that is out of
      // view also gives 0; a low value says something only while the page is in view.
      if (image.rect().contains(local)) dark = std::max(dark, 255 - qGray(image.pixel(local)));
    }
    return dark;
  }
  // Takes the view of the first viewport, whichever viewport is the active one.
  static PdfView& activeView(StudyDetailPage& page) {
    PdfView* view = page.documentView()->viewports().front()->shownView();
    EXPECT_NE(view, nullptr);
    return *view;
  }

  StudySet set;
  QWidget window;
  // The window is the parent and has to be declared before this member, whose initialiser already
  // uses it.
  tk::Navigator* navigator = new tk::Navigator(AppPage::routes(), tk::Container::instance(), &window);
};

TEST_F(StudyDetailPageTest, HiddenAndLockedLayersOfARealPdfAreStoredAndPainted) {
  storeSet(false);
  navigator->resize(window.size());
  StudyDetailPage* page = openWorkspace(StudySetDetailAccessArgs{.studySet = set});
  ASSERT_NE(page, nullptr);
  const auto layers = tk::Container::instance().find<DocumentLayerController>();
  // The layers must be loaded before the first one can be taken from the list below.
  run(layers->ensureLayersLoadedAsync(kPdf));
  const QString lower = layers->getLayers(kPdf).front().id;
  // The new layer becomes the current one, which is why locking it further down leaves no layer to
  // write on.
  const auto upper = run(layers->addLayerAsync(kPdf));
  ASSERT_TRUE(upper);
  // The two strokes lie on rows 150 and 450, far enough apart for each row to show the ink of one
  // layer only.
  drawStroke("lowerStroke", lower, 150);
  drawStroke("upperStroke", upper->id, 450);

  page->_showLayerPanel();
  ASSERT_NE(page->layerPanel(), nullptr);
  QApplication::processEvents();
  PdfView& view = activeView(*page);
  ASSERT_TRUE(view.controller()->isReady());
  // Page 1 whole in the view.
  view.controller()->setValue(view.controller()->calcMatrixFor(QPointF(200, 300), 0.8));
  ASSERT_TRUE(tk::test::eventually([&] { return inkAlong(view, 150) > 100 && inkAlong(view, 450) > 100; },
                                   "the strokes of both layers"));
  EXPECT_GT(inkAlong(view, 150), 100);
  EXPECT_GT(inkAlong(view, 450), 100);

  // One layer is hidden and the other locked, so the checks below also show that neither change
  // spills over to the other layer.
  ASSERT_TRUE(run(layers->setLayerVisibleAsync(kPdf, lower, false)));
  ASSERT_TRUE(run(layers->setLayerLockedAsync(kPdf, upper->id, true)));
  QApplication::processEvents();
  EXPECT_EQ(flagOf(lower, "isVisible"), 0);
  EXPECT_EQ(flagOf(upper->id, "isLocked"), 1);
  EXPECT_TRUE(tk::test::eventually([&] { return inkAlong(view, 150) < 10; }, "the hidden layer's stroke to go"));
  const QImage after = tk::test::screenshot(window, "workspace_hidden_and_locked");
  EXPECT_LT(inkAlong(view, 150), 10) << "the hidden layer's stroke is gone";
  EXPECT_GT(inkAlong(view, 450), 100) << "a locked layer still shows";
  EXPECT_FALSE(after.isNull());
  // The refusal has two halves: no layer id comes back, and a hint with the reason is left for the
  // user.
  EXPECT_FALSE(layers->requireWritableLayerId(kPdf)) << "the locked layer is current";
  EXPECT_EQ(layers->interactionHint.value()->message, "当前图层已锁定");

  // The panel shows the new state of both layers.
  DocumentLayerTile* tile = page->layerPanel()->tileOf(upper->id);
  ASSERT_NE(tile, nullptr);
  // The tooltips name what a press would do next, not the present state: the locked layer offers
  // to unlock, the hidden one to show.
  EXPECT_EQ(tile->findChild<QToolButton*>("layer_lock")->toolTip(), "解锁图层");
  EXPECT_EQ(page->layerPanel()->tileOf(lower)->findChild<QToolButton*>("layer_visibility")->toolTip(), "显示图层");
}

TEST_F(StudyDetailPageTest, AProtectedSetIsEnteredOnlyWithAPasswordEnteredInThisRun) {
  storeSet(true);
  // Gives the navigator a home route to fall back on when the workspace turns the user away.
  navigator->pushNamed("/");
  // Tries both kinds of argument. Even passwordVerified = true in the arguments does not open the
  // set; only the grant made further down does.
  for (const std::any& argument :
       {std::any(set), std::any(StudySetDetailAccessArgs{.studySet = set, .passwordVerified = true})}) {
    StudyDetailPage* page = openWorkspace(argument);
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->isAccessDenied());
    EXPECT_FALSE(tk::Container::instance().isRegistered<DocumentLayerController>()) << "nothing of the set is loaded";
    // The page is examined before this turn of the event loop, because the turn sends the user
    // home and takes the page's route away.
    QApplication::processEvents();
    EXPECT_EQ(navigator->currentRouteName(), "/") << "sent back home";
  }
  // The refused attempts must not have created layers for the set either.
  EXPECT_EQ(query("SELECT COUNT(*) AS n FROM DocumentLayers").front()["n"].get<qint64>(), 0);

  // The same plain argument that was refused above is now let in, so the grant alone makes the
  // difference.
  StudySetAccessGrants::instance().grant(set.id);
  StudyDetailPage* page = openWorkspace(set);
  ASSERT_NE(page, nullptr);
  EXPECT_FALSE(page->isAccessDenied());
  EXPECT_EQ(page->documents().documents().size(), 1u);
}

TEST_F(StudyDetailPageTest, TheLayerButtonOpensAndClosesThePanelAndATapOutsideClosesIt) {
  storeSet(false);
  navigator->resize(window.size());
  StudyDetailPage* page = openWorkspace(set);
  ASSERT_NE(page, nullptr);
  const auto layers = tk::Container::instance().find<DocumentLayerController>();
  auto* button = page->findChild<QToolButton*>("top_bar_layers");
  // Each click flips the panel. The page's pointer and the controller's panelVisible have to
  // change together, so both are checked after each click.
  button->click();
  ASSERT_NE(page->layerPanel(), nullptr);
  EXPECT_TRUE(layers->panelVisible.value());
  button->click();
  EXPECT_EQ(page->layerPanel(), nullptr);
  EXPECT_FALSE(layers->panelVisible.value());

  button->click();
  // The point lies in the document pane near its top-left corner, outside the panel.
  QTest::mouseClick(page->documentView()->viewports().front(), Qt::LeftButton, {}, QPoint(20, 20));
  QApplication::processEvents();
  EXPECT_EQ(page->layerPanel(), nullptr);
}

TEST_F(StudyDetailPageTest, TheDocumentPaneShowsTheSetsPdfAndASecondViewportBesideIt) {
  storeSet(false);
  navigator->resize(window.size());
  StudyDetailPage* page = openWorkspace(set);
  ASSERT_NE(page, nullptr);
  EXPECT_TRUE(activeView(*page).controller()->isReady());
  EXPECT_EQ(page->topBar()->findChildren<DocumentTab*>("document_tab").size(), 1);
  DocumentController& documents = page->documents();
  // Opens the same document again with viewport index 1. Only index 0 exists so far, so a second
  // viewport appears beside the first and becomes the active one.
  run(documents.openDocumentAsync(documents.documents().front(), false, 1));
  const auto& viewports = page->documentView()->viewports();
  ASSERT_EQ(viewports.size(), 2u);
  // The new viewport has no view until its document is loaded, so the pointer is tested before the
  // controller is asked.
  ASSERT_TRUE(tk::test::eventually(
      [&] { return viewports[1]->shownView() && viewports[1]->shownView()->controller()->isReady(); },
      "the second viewport's document"));
  EXPECT_EQ(documents.activeViewportIndex(), 1);
  EXPECT_TRUE(viewports[0]->findChild<QToolButton*>("document_viewport_close")->isVisible());
  // Half of the 1200-pixel window is 600, so more than 500 means that the first viewport kept
  // about its equal share.
  EXPECT_GT(viewports[0]->width(), 500);
  EXPECT_FALSE(tk::test::screenshot(window, "workspace_split_view").isNull());

  // A press in the first viewport makes it the active one.
  QTest::mouseClick(viewports[0]->shownView(), Qt::LeftButton, {}, QPoint(30, 30));
  EXPECT_EQ(documents.activeViewportIndex(), 0);
}

TEST_F(StudyDetailPageTest, TheViewOfADocumentIsSavedOnLeavingAndShownAgainOnReturn) {
  storeSet(false);
  navigator->pushNamed("/");
  StudyDetailPage* page = openWorkspace(set);
  ASSERT_NE(page, nullptr);
  // Zoom 2 around a point below the middle of the page, so that both the scale and the vertical
  // shift differ from a fresh view.
  const QTransform zoomed = activeView(*page).controller()->calcMatrixFor(QPointF(200, 400), 2.0);
  activeView(*page).controller()->setValue(zoomed);
  // Leaving saves the view before the route goes. The old page must not be used after this, and
  // the pointer is set again below.
  run(page->_leaveStudyDetailAsync());
  QApplication::processEvents();
  EXPECT_FALSE(query("SELECT position FROM StudyDocuments").front()["position"].get<std::string>().empty());

  page = openWorkspace(set);
  ASSERT_NE(page, nullptr);
  const auto controller = activeView(*page).controller();
  // The saved view follows the move to the first page of a fresh viewer.
  EXPECT_TRUE(tk::test::eventually([&] { return std::abs(controller->value().m11() - zoomed.m11()) <= 1e-6; },
                                   "the saved zoom"));
  // The wait looked at the scale m11 only. The vertical shift dy is compared once the scale is
  // right, with a wider tolerance since it is a distance and not a factor.
  const QTransform restored = controller->value();
  EXPECT_NEAR(restored.m11(), zoomed.m11(), 1e-6);
  EXPECT_NEAR(restored.dy(), zoomed.dy(), 1e-3);
}

TEST_F(StudyDetailPageTest, LeavingClearsTheHistoryBeforeTheRouteAndItsControllersGo) {
  storeSet(false);
  navigator->pushNamed("/");
  StudyDetailPage* page = openWorkspace(set);
  ASSERT_NE(page, nullptr);
  // This pointer keeps the timer alive after the container has let go of it, so its state can
  // still be read at the end.
  const auto timer = tk::Container::instance().find<StudyTimerController>();
  timer->configure({StudyTimerMode::stopwatch, {}});
  run(page->_leaveStudyDetailAsync());
  QApplication::processEvents();
  // Delivers the pending deletions, so that what the route put off is gone before the checks.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(navigator->currentRouteName(), "/");
  EXPECT_FALSE(tk::Container::instance().isRegistered<StudyTimerController>());
  EXPECT_FALSE(timer->isVisible.value()) << "the timer closes with the workspace";
}

TEST_F(StudyDetailPageTest, TheRecognitionIsPrewarmedAfterTheFirstFrameAndClosedWithTheWorkspace) {
  storeSet(false);
  navigator->pushNamed("/");
  // Pushed by hand, because openWorkspace would show the window at once, and the counting service
  // has to be in place before the first frame.
  navigator->pushNamed("/study/detail", std::any(set));
  auto recognition = std::make_shared<CountingRecognition>();
  // Put after the push, so it is the one registered when the page looks for the service at its
  // first frame.
  tk::Container::instance().put<BeautifiedHandwritingRecognitionService>(recognition);
  EXPECT_EQ(recognition->prewarms, 0) << "nothing before the first frame";
  window.show();
  ASSERT_TRUE(tk::test::eventually([&] { return recognition->prewarms == 1; }, "the prewarm"));
  EXPECT_EQ(recognition->closes, 0);
  auto* page = dynamic_cast<StudyDetailPage*>(navigator->currentWidget());
  ASSERT_NE(page, nullptr);
  run(page->openedAsync());
  run(page->_leaveStudyDetailAsync());
  // The warm-up must happen exactly once, but the close may be asked for more than once on the way
  // out, so any count from one up will do.
  EXPECT_TRUE(tk::test::eventually([&] { return recognition->closes >= 1; }, "the close"));
}

TEST_F(StudyDetailPageTest, TheBackKeyClosesTheWorkspaceOnlyOnceItsLeavingHasSaved) {
  storeSet(false);
  navigator->pushNamed("/");
  AppNavigator::setRootNavigator(navigator);
  StudyDetailPage* page = openWorkspace(set);
  ASSERT_NE(page, nullptr);
  // The page refuses a plain pop, so the Back key cannot remove the route before the saves. The
  // page starts its own leaving instead and closes the route at the end.
  EXPECT_FALSE(page->canPop());
  QTest::keyClick(page, Qt::Key_Back);
  EXPECT_TRUE(page->isLeaving());
  EXPECT_EQ(navigator->currentRouteName(), "/study/detail") << "the route waits for the saves";
  EXPECT_TRUE(tk::test::eventually([&] { return navigator->currentRouteName() == "/"; }, "the home route"))
      << navigator->currentRouteName().toStdString();
  // Cleared here because the fixture's destructor deletes this navigator, and the global pointer
  // would outlive it.
  AppNavigator::setRootNavigator(nullptr);
}

TEST_F(StudyDetailPageTest, TheTopBarShowsTheSyncBadgeOfTheSetOnlyWithASyncController) {
  storeSet(false);
  navigator->pushNamed("/");
  // The home route registers the app's own; this test brings its own or none.
  tk::Container::instance().remove<SyncController>(true);
  // Without a sync controller the badge still exists in the top bar but stays hidden, so it can be
  // found and asked.
  StudyDetailPage* page = openWorkspace(set);
  ASSERT_NE(page, nullptr);
  EXPECT_FALSE(page->topBar()->findChild<QWidget*>("sync_status_badge")->isVisible()) << "no sync, no state to show";
  run(page->_leaveStudyDetailAsync());
  QApplication::processEvents();

  const auto sync = std::make_shared<FakeSyncController>();
  sync->setSetting({.studySetId = set.id, .syncEnabled = true, .lastSyncStatus = StudySetSyncStatus::synced});
  // Registered only after the first workspace has been left, so the second one finds it while it
  // is being built.
  tk::Container::instance().put<SyncController>(sync);
  page = openWorkspace(set);
  ASSERT_NE(page, nullptr);
  const auto* badge = page->topBar()->findChild<QWidget*>("sync_status_badge");
  EXPECT_TRUE(badge->isVisible());
  EXPECT_EQ(badge->toolTip(), "已同步");
  // The dark theme comes last and stays on, which is why the picture of the failed state below is
  // a dark one.
  for (const bool dark : {false, true}) {
    AppTheme::apply(window, dark);
    QApplication::processEvents();
    tk::test::screenshot(*page->topBar(), dark ? "workspace_top_bar_sync_dark" : "workspace_top_bar_sync_light");
  }
  // The setting changes while the page is open, and the badge has to follow without a reopening.
  // Its text then joins the state with the error message.
  sync->setSetting({.studySetId = set.id, .syncEnabled = true, .lastSyncStatus = StudySetSyncStatus::failed,
                    .lastSyncError = QStringLiteral("网络不可用")});
  EXPECT_EQ(badge->toolTip(), "同步失败：网络不可用");
  tk::test::screenshot(*page->topBar(), "workspace_top_bar_sync_failed_dark");
  // The container is shared by the whole process, so the fake is taken out before another test can
  // find it.
  tk::Container::instance().remove<SyncController>(true);
}

}  // namespace

TEST_F(StudyDetailPageTest, TheDocumentListOpensATappedDocumentComesBackAfterARenameAndClosesOnAPressOutside) {
  storeSet(false);
  const QString second = QStringLiteral("习题.pdf");
  // The folder already exists, since storeSet has made it. The second document gets its file
  // before its row, as the first one did.
  writePdf(run(AppPaths::studySetDirectoryAsync(set.id)) + "/" + second);
  ASSERT_TRUE(run(StudyDocumentRepos().insertAsync(StudyDocument{.studysetId = set.id,
                                                                  .filePathName = second,
                                                                  .aliasName = "习题",
                                                                  .type = DocumentType::pdf,
                                                                  .creationTime = QDateTime::currentDateTime(),
                                                                  .kuotuLeft = 0,
                                                                  .kuotuRight = 0})));
  navigator->resize(window.size());
  StudyDetailPage* page = openWorkspace(set);
  ASSERT_NE(page, nullptr);
  page->findChild<QToolButton*>("top_bar_document_list")->click();
  ASSERT_TRUE(tk::test::eventually([&] { return page->documentMenu() && page->documentMenu()->isVisible(); },
                                   "the document list"));
  // The reference is kept on purpose: opening a document and renaming one must leave this same
  // list object in place, which later checks compare by address.
  StudyDocumentMenu& menu = *page->documentMenu();
  // One mind map: no section of maps.
  EXPECT_TRUE(menu.findChildren<QWidget*>(QRegularExpression("^document_menu_map:")).isEmpty());
  tk::test::saveShotsAtEachRatio(window, "document_menu");

  // Rows are named by file name, not by the name shown, so the same lookup still works around a
  // rename.
  auto* row = menu.findChild<QWidget*>("document_menu_row:" + second);
  ASSERT_NE(row, nullptr);
  QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(40, 20));
  ASSERT_TRUE(tk::test::eventually(
      [&] { return page->documents().activatedDocument() && page->documents().activatedDocument()->filePathName == second; },
      "the tapped document"));
  // Choosing a document does not close the list.
  EXPECT_EQ(page->documentMenu(), &menu);

  menu.setManaging(true);
  // One button for each of the two stored documents.
  EXPECT_EQ(menu.findChildren<QWidget*>("document_menu_rename").size(), 2);
  // A rename hides the list while its dialog is open and shows it again,
  // with the new name, once the name is stored.
  menu.findChild<QWidget*>("document_menu_row:" + second)->findChild<QToolButton*>("document_menu_rename")->click();
  SingleInputDialog* dialog = nullptr;
  // The condition also assigns: it tries the active modal widget on every poll, and dialog holds
  // the rename dialog once the wait succeeds.
  ASSERT_TRUE(tk::test::eventually(
      [&] { return (dialog = dynamic_cast<SingleInputDialog*>(QApplication::activeModalWidget())) != nullptr; },
      "the rename dialog"));
  EXPECT_FALSE(menu.isVisible());
  dialog->field()->setText(QStringLiteral("新习题"));
  dialog->submit();
  // The address is compared too, so a newly built list would not pass for the one that was hidden.
  ASSERT_TRUE(tk::test::eventually(
      [&] { return page->documentMenu() == &menu && menu.isVisible() && !menu.isSuspended(); }, "the list back"));
  const auto& listed = page->documents().documents();
  // Looks the document up by its file name, which a rename leaves alone; only aliasName changes.
  const auto renamed = std::find_if(listed.begin(), listed.end(), [&](const StudyDocument& d) { return d.filePathName == second; });
  ASSERT_NE(renamed, listed.end());
  EXPECT_EQ(renamed->aliasName, "新习题");
  QTest::mousePress(page->documentView()->viewports().front(), Qt::LeftButton, {}, QPoint(20, 20));
  QTest::mouseRelease(page->documentView()->viewports().front(), Qt::LeftButton, {}, QPoint(20, 20));
  EXPECT_TRUE(tk::test::eventually([&] { return page->documentMenu() == nullptr; }, "the list closed"));

  // Opened again in the dark theme, the list is built in its colours.
  AppTheme::apply(window, true);
  // The old list is closed, so the reference menu must not be used from here on; the new list is
  // reached through the page.
  page->findChild<QToolButton*>("top_bar_document_list")->click();
  ASSERT_TRUE(tk::test::eventually([&] { return page->documentMenu() && page->documentMenu()->isVisible(); },
                                   "the document list in the dark"));
  page->documentMenu()->setManaging(true);
  tk::test::saveShotsAtEachRatio(window, "document_menu_managing_dark");
}

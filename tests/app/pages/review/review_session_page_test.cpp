/*
 * Drives the review session page as a user would, with mouse clicks, drags and wheel events on a
 * shown window, over a real database and the global controller container. The fixture stores a
 * group of two cards, runs the route's binding inside a scope and then builds the page. Tests wait
 * for the current card before they act, since loading is asynchronous, and check widgets,
 * controller state and stored rows. The static helpers for face width, flip transform, completion
 * figures and friendly dates are checked on their own with plain values.
 */
#include "pages/review/review_session_page.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QToolButton>
#include <QWheelEvent>
#include <QTest>
#include <QTimeZone>
#include <QUuid>
#include <QVBoxLayout>

#include <cmath>

#include "app/database/repos_test_fixture.h"
#include "binding/review_session_binding.h"
#include "controllers/auto_extract_style_controller.h"
#include "controllers/beautified_handwriting_controller.h"
#include "controllers/document_controller.h"
#include "controllers/document_layer_controller.h"
#include "controllers/document_zoom_favorites_controller.h"
#include "controllers/document_zoom_overlay_controller.h"
#include "controllers/draw_controller.h"
#include "controllers/draw_object_controller.h"
#include "controllers/infinite_canvas_controller.h"
#include "controllers/laser_pointer_controller.h"
#include "controllers/mind_map_controller.h"
#include "controllers/pdf_card_controller.h"
#include "controllers/realtime_beautify_controller.h"
#include "controllers/tape_controller.h"
#include "controllers/lasso_controller.h"
#include "controllers/review_controller.h"
#include "controllers/review_draft_controller.h"
#include "controllers/review_draw_controller.h"
#include "controllers/review_object_controller.h"
#include "database/repos/review_object_repos.h"
#include "controllers/review_session_controller.h"
#include "database/repos/study_set_repos.h"
#include "pages/command/command_manager.h"
#include "pages/review/review_card_face.h"
#include "pages/review/review_completion_panel.h"
#include "pages/review/review_draft_board.h"
#include "pages/review/review_draft_tool_bar.h"
#include "pages/review/review_face_canvas.h"
#include "pages/review/review_flip_view.h"
#include "pages/review/review_toolbar_pill.h"
#include "base/app_navigator.h"
#include "support/screenshot.h"
#include "theme/app_theme.h"
#include "toolkit/di/container.h"
#include "toolkit/nav/navigator.h"
#include "toolkit/ui/overlay_host.h"
#include "utils/draw_mode.h"

namespace {

using tk::test::run;

TEST(ReviewSessionPageLayoutTest, TheFaceWidthFollowsTheContentArea) {
  const struct {
    // A wide area gives the face 70 percent: 1000 gives 700 and 480 gives 336. At 400 it takes the
    // area less 24, which is 376. At 230 that rule would give 206, so the floor of 220 applies.
    // Zero, negative, infinite and NaN widths fall back to 420.
    double x, width;
  } cases[] = {{1000, 700}, {480, 336}, {400, 376}, {230, 220}, {0, 420}, {-5, 420}, {INFINITY, 420}, {NAN, 420}};
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(ReviewSessionPage::resolveFaceWidth(c.x), c.width) << c.x;
}

TEST(ReviewFlipViewTest, ATurnedFaceStaysInsideItsBoundsWithUprightEdges) {
  const QRectF face(0, 0, 700, 560);
  // The angles stay short of a right angle on both sides, where the face would be seen edge on;
  // the last one comes within 0.01 of it.
  for (const double angle : {0.0, 0.3, -0.6, 1.0, -1.2, 1.5, M_PI / 2 - 0.01}) {
    const QTransform transform = ReviewFlipView::flipTransform(face, angle, face);
    const QPointF topLeft = transform.map(face.topLeft()), bottomLeft = transform.map(face.bottomLeft());
    const QPointF topRight = transform.map(face.topRight()), bottomRight = transform.map(face.bottomRight());
    // Equal x for the upper and lower corner of a side means that this side is still vertical
    // after the perspective is applied.
    EXPECT_NEAR(topLeft.x(), bottomLeft.x(), 1e-6) << angle;
    EXPECT_NEAR(topRight.x(), bottomRight.x(), 1e-6) << angle;
    const QRectF turned = transform.mapRect(face);
    EXPECT_GE(turned.left(), -1e-6) << angle;
    EXPECT_GE(turned.top(), -1e-6) << angle;
    EXPECT_LE(turned.right(), face.right() + 1e-6) << angle;
    EXPECT_LE(turned.bottom(), face.bottom() + 1e-6) << angle;
    // Symmetric about the middle line: the face turns about its centre.
    EXPECT_NEAR(topLeft.y() + bottomLeft.y(), face.height(), 1e-6) << angle;
  }
  // At angle 0 the transform has to be the identity itself, not just close to it.
  EXPECT_TRUE(ReviewFlipView::flipTransform(face, 0, face).isIdentity());
}

// Gives each test a stored study set, a group with cards "a" and "b", and a root navigator.
// showPage then opens the page with whatever argument the test chooses. Controllers live in the
// process-wide container, so TearDown has to take them out again or they would reach the next
// test.
class ReviewSessionPageTest : public ReposTest {
 protected:
  void SetUp() override {
    // The set's row comes first, because the group and its cards are stored under its id.
    ASSERT_TRUE(run(StudySetRepos().insertAsync(
        {.id = setId, .name = "set", .dir = "/ignored", .ownerAccountId = "guest_local"}, *database())));
    reviews = tk::Container::instance().put(std::make_shared<ReviewController>(), true);
    group = *run(reviews->createReviewGroupAsync("高中化学公式", 0, setId));
    // Two cards matter to the rating test, where the second answer has to end the session.
    for (const char* card : {"a", "b"}) {
      ASSERT_TRUE(run(reviews->addStudyCardToReviewGroupAsync(group.id, card, setId)));
    }
    new tk::OverlayHost(window);
    navigator = new tk::Navigator({{"/", [](const tk::RouteSettings&) { return new QWidget; }, nullptr}},
                                  navigatorContainer, &window);
    // The navigator has its first route before it becomes the application's root navigator.
    navigator->pushNamed("/");
    AppNavigator::setRootNavigator(navigator);
  }
  void TearDown() override {
    (void)QTest::qWaitFor([&] { return !reviews->isStatsLoading.value(); }, 2000);
    // After the statistics have loaded, or two seconds have passed, this lets work that is still
    // queued finish while the controllers exist.
    QTest::qWait(50);
    // The page goes before the scope and the controllers it works with. Deleting it here also
    // takes it out of the window's children, so the window does not delete it a second time. A
    // test that has already deleted it leaves a null pointer, which is harmless.
    delete page;
    tk::Container::instance().releaseScope(routeScope);
    AppNavigator::setRootNavigator(nullptr);
    tk::Container::instance().remove<ReviewSessionController>(true);
    tk::Container::instance().remove<LassoController>(true);
    tk::Container::instance().remove<ReviewDrawController>(true);
    tk::Container::instance().remove<ReviewObjectController>(true);
    tk::Container::instance().remove<DrawController>(true);
    tk::Container::instance().remove<ReviewDraftController>(true);
    tk::Container::instance().remove<ReviewController>(true);
  }
  // As the navigator opens the route: the binding inside the route's scope.
  void showPage(std::any argument) {
    const tk::RouteSettings route{"/review/session", std::move(argument)};
    {
      // The scope object lives only to the end of this block, so just what the binding registers
      // directly falls under it. TearDown releases the same scope by name.
      const auto scope = tk::Container::instance().openScope(routeScope);
      ReviewSessionBinding().dependencies(route);
    }
    page = new ReviewSessionPage(route);
    auto* column = new QVBoxLayout(&window);
    // Without margins the page gets the full 1000 pixels of the window, on which the expected face
    // width of 700 depends.
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(page);
    // The navigator has to be in the window but takes only one pixel of height, leaving the rest
    // to the page.
    navigator->setFixedHeight(1);
    column->addWidget(navigator);
    window.resize(1000, 760);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  }
  // The tap takes effect once the click has been delivered.
  void tapFace() {
    QTest::mouseClick(page->flipView(), Qt::LeftButton, {}, page->flipView()->rect().center());
    QCoreApplication::processEvents();
  }
  // A failed assertion here returns from this helper only; the calling test records the failure
  // and goes on.
  void finishFlip() { ASSERT_TRUE(QTest::qWaitFor([&] { return !page->isFlipping(); }, 3000)); }
  // The statement has to name its figure n, and it must return at least one row.
  qint64 count(const QString& sql) { return query(sql).front()["n"].get<qint64>(); }

  const QString setId = QUuid::createUuid().toString(QUuid::WithoutBraces);
  const QString routeScope = "/review/session#1";
  std::shared_ptr<ReviewController> reviews;
  ReviewCardGroup group;
  // Declared before the window so that it is destroyed after it: the navigator is a child of the
  // window and still refers to this container while it is being deleted.
  tk::Container navigatorContainer;
  QWidget window;
  tk::Navigator* navigator = nullptr;
  ReviewSessionPage* page = nullptr;
};

TEST_F(ReviewSessionPageTest, AnArgumentThatIsNotAGroupLeavesThePageLoading) {
  showPage(QString("not a group"));
  // Leaves time for a load to start, so that a page which wrongly took the string for a group
  // would be noticed.
  QTest::qWait(50);
  EXPECT_EQ(page->controller().status.value(), ReviewSessionStatus::loading);
  EXPECT_EQ(page->headerTitle(), "复习");
}

// The types the previews' canvases draw with, as the session registers them.
template <typename... T>
struct Types {
  // The pack expands to one entry for each type, in the order of the list. The tests compare with
  // vectors of 14 entries, so adding a type to the list means changing that number too.
  static std::vector<bool> registered() { return {tk::Container::instance().isRegistered<T>()...}; }
  static std::vector<QString> scopes() { return {tk::Container::instance().scopeOf<T>()...}; }
};
using CanvasControllers =
    Types<DocumentController, DocumentZoomOverlayController, DocumentZoomFavoritesController, InfiniteCanvasController,
          DrawObjectController, BeautifiedHandwritingController, TapeController, DrawController,
          DocumentLayerController, LaserPointerController, PdfCardController, MindMapController,
          AutoExtractStyleController, RealtimeBeautifyController>;

TEST_F(ReviewSessionPageTest, TheCanvasControllersComeWithTheRouteAndKeepThoseAlreadyThere) {
  tk::Container& container = tk::Container::instance();
  // Registered before the page opens and outside the route's scope, so the session finds it in
  // place and the release of the scope must not touch it.
  const auto history = container.put(std::make_shared<CommandManager>());
  showPage(group);
  ASSERT_TRUE(QTest::qWaitFor([&] { return page->controller().hasCurrentCard(); }));
  EXPECT_EQ(CanvasControllers::registered(), std::vector<bool>(14, true));
  EXPECT_EQ(CanvasControllers::scopes(), std::vector<QString>(14, routeScope)) << "they go with the route";
  EXPECT_EQ(container.find<CommandManager>(), history) << "one already registered is kept";
  EXPECT_TRUE(container.isPrepared<DocumentController>()) << "made on first use only";

  // The exchange leaves page null, so the delete in TearDown does nothing.
  delete std::exchange(page, nullptr);
  container.releaseScope(routeScope);
  EXPECT_EQ(CanvasControllers::registered(), std::vector<bool>(14, false));
  EXPECT_EQ(container.find<CommandManager>(), history);
  // TearDown does not know this type, so the test has to remove what it registered.
  container.remove<CommandManager>(true);
}

TEST_F(ReviewSessionPageTest, AGroupOfAMissingStudySetRegistersNoCanvasController) {
  ReviewCardGroup orphan = group;
  // A fresh id for which no study set is stored; the group's other fields stay valid.
  orphan.studySetId = QUuid::createUuid().toString(QUuid::WithoutBraces);
  showPage(orphan);
  // Waiting for the status to leave loading is what gives the next check its meaning, as the
  // controllers would also be absent before the load had run.
  ASSERT_TRUE(QTest::qWaitFor([&] { return page->controller().status.value() != ReviewSessionStatus::loading; }));
  EXPECT_EQ(CanvasControllers::registered(), std::vector<bool>(14, false));
}

TEST_F(ReviewSessionPageTest, OnANarrowPageThePillsLoseTheirIconsAndEaseToTheirNewWidth) {
  showPage(group);
  ASSERT_TRUE(QTest::qWaitFor([&] { return page->controller().hasCurrentCard(); }));
  auto* draft = page->draftToggle();
  const int wide = draft->width();
  EXPECT_FALSE(draft->icon().isNull());
  window.resize(560, 760);
  ASSERT_TRUE(QTest::qWaitFor([&] { return draft->isCompact(); }));
  EXPECT_TRUE(draft->icon().isNull());
  // targetWidth gives the final width at once, while width() is still moving towards it.
  const int narrow = draft->targetWidth();
  ASSERT_LT(narrow, wide);
  QElapsedTimer clock;
  clock.start();
  bool seenBetween = false;
  // Samples the width every 10 ms for at most a second. One value strictly between the two ends is
  // enough to show that the pill did not jump.
  while (draft->width() != narrow && clock.elapsed() < 1000) {
    seenBetween = seenBetween || (draft->width() < wide && draft->width() > narrow);
    QTest::qWait(10);
  }
  EXPECT_EQ(draft->width(), narrow);
  EXPECT_TRUE(seenBetween) << "the width eases";
  // The clock starts only after the compact state was noticed, when the easing may already be
  // under way, hence the allowance of 40 ms.
  EXPECT_GE(clock.elapsed(), ReviewToolbarPill::resizeMillis - 40);
  for (ReviewToolbarPill* pill : page->toolbarPills()) EXPECT_TRUE(pill->isCompact());
  // The pill's geometry is relative to its group, so the group's x is added before comparing with
  // the window's width.
  EXPECT_LE(page->toolbarPills().back()->geometry().right() + page->toolbarPills().back()->parentWidget()->x(),
            window.width()) << "the right group is placed again as it shrinks";
}

TEST_F(ReviewSessionPageTest, TapsTurnTheCardAndTheRatingsAppearHalfWayThrough) {
  showPage(group);
  ASSERT_TRUE(QTest::qWaitFor([&] { return page->controller().hasCurrentCard(); }));
  EXPECT_EQ(page->headerTitle(), "高中化学公式");
  EXPECT_EQ(page->flipView()->width(), 700) << "a 1000 wide area gives a 700 wide face";
  EXPECT_FALSE(page->ratingButton(ReviewDifficulty::normal)->isVisible());
  EXPECT_FALSE(page->answerViewSwitch()->isVisible());
  EXPECT_EQ(page->ratingBar()->height(), 40) << "the hidden bar keeps its room";

  tapFace();
  ASSERT_TRUE(page->isFlipping()) << "no tapes: the first tap turns";
  // Pausing the animation and setting its time by hand makes the checks independent of the
  // machine's speed: 150 lies before the change of sides and 260 after it.
  page->flipAnimation().pause();
  page->flipAnimation().setCurrentTime(150);
  EXPECT_EQ(page->displayedSide(), ReviewCardSide::question);
  EXPECT_GT(page->flipAngle(), 0);
  EXPECT_FALSE(page->ratingButton(ReviewDifficulty::easy)->isVisible());
  // A paused animation still counts as a flip, so this tap has to be ignored.
  tapFace();
  EXPECT_EQ(page->controller().currentSide.value(), ReviewCardSide::question) << "a tap mid-flip does nothing";
  tk::test::saveShotsAtEachRatio(window, "review_session_midflip");
  page->flipAnimation().setCurrentTime(260);
  EXPECT_EQ(page->displayedSide(), ReviewCardSide::answer);
  EXPECT_EQ(page->controller().currentSide.value(), ReviewCardSide::answer);
  EXPECT_LT(page->flipAngle(), 0) << "the incoming side comes back from the other right angle";
  EXPECT_TRUE(page->ratingButton(ReviewDifficulty::easy)->isVisible());
  EXPECT_TRUE(page->answerViewSwitch()->isVisible());
  EXPECT_TRUE(page->deleteButton()->isVisible());
  tk::test::saveShotsAtEachRatio(window, "review_session_midflip_answer");
  page->flipAnimation().resume();
  finishFlip();
  EXPECT_TRUE(page->face()->isVisible());
  EXPECT_EQ(page->face()->side(), ReviewCardSide::answer);

  tapFace();
  ASSERT_TRUE(page->isFlipping());
  page->flipAnimation().pause();
  page->flipAnimation().setCurrentTime(100);
  // Going forward the angle was positive at the start; coming back it is negative from the start,
  // so the sign tells the two directions apart.
  EXPECT_LT(page->flipAngle(), 0) << "backward, the answer turns the other way";
  page->flipAnimation().resume();
  finishFlip();
  EXPECT_EQ(page->controller().currentSide.value(), ReviewCardSide::question);
  tapFace();
  EXPECT_TRUE(page->isFlipping()) << "every layer is uncovered already";
  finishFlip();
  for (const bool dark : {false, true}) {
    AppTheme::apply(window, dark);
    tk::test::saveShotsAtEachRatio(window, dark ? "review_session_answer_dark" : "review_session_answer_light");
  }
}

// The face's content takes drags for its previews; only a click turns it.
TEST_F(ReviewSessionPageTest, ADragOnTheFaceIsNoTapAndAClickOnItsContentIsOne) {
  showPage(group);
  ASSERT_TRUE(QTest::qWaitFor([&] { return page->controller().hasCurrentCard(); }));
  QWidget* face = page->face();
  const QPoint centre = face->rect().center();
  // The events go to the face itself, not to the flip view as in tapFace. Press and release are 40
  // pixels apart, and this distance is what sets the drag apart from the click below, which stays
  // on the centre.
  QTest::mousePress(face, Qt::LeftButton, {}, centre);
  QTest::mouseMove(face, centre + QPoint(40, 0));
  QTest::mouseRelease(face, Qt::LeftButton, {}, centre + QPoint(40, 0));
  // A tap takes effect only once queued events are delivered, so without this step the check would
  // pass even if the drag had been taken for a tap.
  QCoreApplication::processEvents();
  EXPECT_FALSE(page->isFlipping()) << "a drag";
  QTest::mouseClick(face, Qt::LeftButton, {}, centre);
  QCoreApplication::processEvents();
  EXPECT_TRUE(page->isFlipping()) << "a click on the face";
  finishFlip();
}

TEST_F(ReviewSessionPageTest, RatingWithTheMouseWritesTheRowsAndEndsInTheCompletionPanel) {
  run(reviews->loadReviewGroupItemsAsync());
  showPage(group);
  ASSERT_TRUE(QTest::qWaitFor([&] { return page->controller().hasCurrentCard(); }));
  // The id is kept because a change of the current card is the sign that the first answer has been
  // saved.
  const QString first = page->controller().currentCard.value()->id;
  tapFace();
  finishFlip();
  QTest::mouseClick(page->ratingButton(ReviewDifficulty::normal), Qt::LeftButton);
  // No events are processed between the click and this line, so the buttons have to be disabled
  // within the click handler itself. That keeps a second click from rating the same card twice.
  EXPECT_FALSE(page->ratingButton(ReviewDifficulty::hard)->isEnabled()) << "disabled while the answer is saved";
  ASSERT_TRUE(QTest::qWaitFor([&] { return page->controller().currentCard.value()->id != first; }));
  EXPECT_EQ(count("SELECT COUNT(*) AS n FROM ReviewRecords"), 1);
  EXPECT_EQ(page->controller().currentSide.value(), ReviewCardSide::question);
  tapFace();
  finishFlip();
  QTest::mouseClick(page->ratingButton(ReviewDifficulty::easy), Qt::LeftButton);
  // The panel sits two widgets below the page's body, so the body is compared with its
  // grandparent.
  ASSERT_TRUE(QTest::qWaitFor([&] { return page->currentBody() == page->completionPanel()->parentWidget()->parentWidget(); }));
  EXPECT_EQ(count("SELECT COUNT(*) AS n FROM ReviewRecords"), 2);
  // Both cards must have been updated as well as logged: one review counted and scheduling data
  // stored for each.
  EXPECT_EQ(count("SELECT COUNT(*) AS n FROM ReviewCards WHERE reviewCount = 1 AND fsrsCardData IS NOT NULL"), 2);
  EXPECT_EQ(page->completionPanel()->actionLabels(), (QStringList{"完成", "从头复习"}));
  ASSERT_TRUE(QTest::qWaitFor([&] { return reviews->statsSummary.value()->todayReviewCount == 2; }))
      << "the day figures follow the reload after each answer";
  for (const bool dark : {false, true}) {
    AppTheme::apply(window, dark);
    tk::test::saveShotsAtEachRatio(window, dark ? "review_completion_dark" : "review_completion_light");
  }
  const QImage shot = tk::test::screenshot(*page->completionPanel(), "review_completion_panel_dark");
  EXPECT_FALSE(shot.isNull());
  // The panel is clicked at the rectangle it reports for the label, as its actions are addressed
  // by text and not as separate buttons.
  QTest::mouseClick(page->completionPanel(), Qt::LeftButton, {}, page->completionPanel()->actionRect("从头复习").center());
  ASSERT_TRUE(QTest::qWaitFor([&] { return page->controller().hasCurrentCard(); }));
  EXPECT_EQ(page->controller().status.value(), ReviewSessionStatus::active);
  // Starting over also clears the tally of the finished round.
  EXPECT_EQ(page->controller().summary.value().totalCount, 0);
}

TEST_F(ReviewSessionPageTest, TheScratchBoardSplitsTheAreaByItsShape) {
  showPage(group);
  ASSERT_TRUE(QTest::qWaitFor([&] { return page->controller().hasCurrentCard(); }));
  QTest::mouseClick(page->draftToggle(), Qt::LeftButton);
  EXPECT_TRUE(page->draftToggle()->isChecked());
  EXPECT_EQ(page->draftToggle()->toolTip(), "关闭草稿");
  ASSERT_TRUE(page->boardPane()->isVisible());
  // The window is 1000 by 760 here, so face and board share a top edge and split the width evenly.
  // At 600 by 1000 they share a left edge instead.
  EXPECT_EQ(page->flipView()->y(), page->boardPane()->y()) << "landscape: side by side";
  EXPECT_EQ(page->flipView()->width(), page->boardPane()->width());
  window.resize(600, 1000);
  ASSERT_TRUE(QTest::qWaitFor([&] { return page->flipView()->x() == page->boardPane()->x(); })) << "portrait: stacked";
  QTest::mouseClick(page->draftToggle(), Qt::LeftButton);
  EXPECT_FALSE(page->boardPane()->isVisible());
}

TEST_F(ReviewSessionPageTest, OnTheBoardAMouseWritesInFingerModeErasesZoomsAndPans) {
  showPage(group);
  ASSERT_TRUE(QTest::qWaitFor([&] { return page->controller().hasCurrentCard(); }));
  QTest::mouseClick(page->draftToggle(), Qt::LeftButton);
  auto* board = page->boardPane()->findChild<ReviewDraftBoard*>();
  ASSERT_NE(board, nullptr);
  auto draft = tk::Container::instance().find<ReviewDraftController>();
  auto draw = tk::Container::instance().find<DrawController>();
  // The stored drawing settings arrive once; what the test sets comes after.
  run(draw->settingsLoadedAsync());
  const auto drag = [&](QPoint from, QPoint to) {
    QTest::mousePress(board, Qt::LeftButton, {}, from);
    // Eight evenly spaced moves make a stroke with points along the way. The first stroke passes
    // (130, 100) at its fourth move, since 60 + 140 * 4 / 8 = 130 and 80 + 40 * 4 / 8 = 100, and
    // that is the pixel checked for ink further down.
    for (int i = 1; i <= 8; ++i) QTest::mouseMove(board, from + (to - from) * i / 8);
    QTest::mouseRelease(board, Qt::LeftButton, {}, to);
  };
  draw->drawMode.set(DrawMode::stylus);
  drag({60, 80}, {200, 120});
  EXPECT_TRUE(draft->strokes.value().empty()) << "in stylus mode a mouse pans";
  EXPECT_TRUE(draft->viewportMatrix().has_value()) << "the hand pan is kept";
  // Drops the pan, so that the strokes below are drawn in the default view.
  draft->resetViewport();

  draw->drawMode.set(DrawMode::finger);
  const QImage blank = board->grab().toImage();
  drag({60, 80}, {200, 120});
  drag({60, 200}, {200, 220});
  ASSERT_EQ(draft->strokes.value().size(), 2u);
  EXPECT_NE(board->grab().toImage().pixel(130, 100), blank.pixel(130, 100)) << "the pen's ink is painted";
  // Strokes are kept in canvas coordinates, so the first point is mapped back to the board before
  // it is compared with where the mouse was pressed.
  EXPECT_EQ(board->canvasToBoard(QPointF(draft->strokes.value()[0].absolutePoints().front().x,
                                         draft->strokes.value()[0].absolutePoints().front().y)),
            QPointF(60, 80));
  QTest::mouseClick(board->toolBar()->button(ReviewDraftTool::eraser), Qt::LeftButton);
  EXPECT_EQ(draft->currentTool.value(), ReviewDraftTool::eraser);
  bool seenEasing = false;
  EXPECT_TRUE(QTest::qWaitFor([&] {
    const double eraser = board->toolBar()->highlightOf(ReviewDraftTool::eraser);
    const double pen = board->toolBar()->highlightOf(ReviewDraftTool::pen);
    // Halfway through, the two highlights must add up to 1, which shows that one fades out exactly
    // as the other fades in.
    seenEasing = seenEasing || (eraser > 0 && eraser < 1 && std::abs(pen - (1 - eraser)) < 1e-9);
    return eraser == 1;
  }, 1000));
  EXPECT_TRUE(seenEasing) << "the highlight eases over to the new tool";
  EXPECT_EQ(board->toolBar()->highlightOf(ReviewDraftTool::pen), 0);
  EXPECT_TRUE(QTest::qWaitFor([&] { return draw->currentTool.value() == DrawToolType::eraser; }))
      << "the board's eraser is the application's tool";
  // At x 130 the second stroke is at y 210, so this vertical drag from 190 to 240 crosses its
  // middle. The first stroke, at y 100 there, stays whole: one plus two halves makes 3.
  drag({130, 190}, {130, 240});
  EXPECT_EQ(draft->strokes.value().size(), 3u) << "the second stroke is cut in two";
  QTest::mouseClick(board->toolBar()->button(ReviewDraftTool::lasso), Qt::LeftButton);
  QTest::mousePress(board, Qt::LeftButton, {}, {40, 60});
  // The loop encloses x 40 to 220 and y 60 to 140. That holds the whole first stroke and neither
  // half of the second, which lie at y 200 and below, so deleting the selection leaves 2 strokes.
  for (const QPoint p : {QPoint(220, 60), QPoint(220, 140), QPoint(40, 140)}) QTest::mouseMove(board, p);
  QTest::mouseRelease(board, Qt::LeftButton, {}, {40, 140});
  ASSERT_TRUE(draft->selection.value().has_value());
  EXPECT_TRUE(board->selectionDeleteButton()->isVisible());
  for (const bool dark : {false, true}) {
    AppTheme::apply(window, dark);
    tk::test::saveShotsAtEachRatio(window, dark ? "review_draft_board_dark" : "review_draft_board_light");
  }
  QTest::mouseClick(board->selectionDeleteButton(), Qt::LeftButton);
  EXPECT_EQ(draft->strokes.value().size(), 2u);

  auto* bar = board->toolBar();
  // The lasso is still the current tool at this point, which is why the first tap on the pen only
  // selects it.
  QTest::mouseClick(bar->button(ReviewDraftTool::pen), Qt::LeftButton);
  EXPECT_EQ(bar->openSettingPanel(), nullptr) << "the first tap chooses";
  QTest::mouseClick(bar->button(ReviewDraftTool::pen), Qt::LeftButton);
  ASSERT_NE(bar->openSettingPanel(), nullptr) << "the second opens the settings";
  QTest::mouseClick(bar->button(ReviewDraftTool::pen), Qt::LeftButton);
  EXPECT_EQ(bar->openSettingPanel(), nullptr) << "the third closes them";
  QTest::mouseClick(bar->button(ReviewDraftTool::pen), Qt::LeftButton);
  ASSERT_NE(bar->openSettingPanel(), nullptr);
  tk::test::saveShotsAtEachRatio(window, "review_draft_pen_settings");
  QTest::mouseClick(bar->button(ReviewDraftTool::pan), Qt::LeftButton);
  EXPECT_EQ(bar->openSettingPanel(), nullptr) << "another tool closes the panel";
  QTest::mouseClick(bar->button(ReviewDraftTool::pan), Qt::LeftButton);
  EXPECT_EQ(bar->openSettingPanel(), nullptr) << "the pan tool has no settings";

  // The wheel delta is far larger than any real one, so the zoom is sure to reach its limit in a
  // single event.
  QWheelEvent zoomOut(QPointF(100, 100), board->mapToGlobal(QPointF(100, 100)), {}, QPoint(0, -20000), Qt::NoButton,
                      {}, Qt::NoScrollPhase, false);
  QApplication::sendEvent(board, &zoomOut);
  EXPECT_DOUBLE_EQ(board->viewportScale(), ReviewDraftBoard::minScale);
  QWheelEvent zoomIn(QPointF(100, 100), board->mapToGlobal(QPointF(100, 100)), {}, QPoint(0, 20000), Qt::NoButton, {},
                     Qt::NoScrollPhase, false);
  // Taken after zooming out and before zooming in: the canvas point under the pointer has to be
  // the same on both sides of the change.
  const QPointF under = board->boardToCanvas({100, 100});
  QApplication::sendEvent(board, &zoomIn);
  EXPECT_DOUBLE_EQ(board->viewportScale(), ReviewDraftBoard::maxScale);
  EXPECT_NEAR(board->boardToCanvas({100, 100}).x(), under.x(), 1e-6) << "zoomed about the pointer";
}

TEST_F(ReviewSessionPageTest, TheFaceShowsItsOwnMarksForItsSide) {
  const QString card = run(reviews->getReviewCardsByGroupAsync(group.id)).front().id;
  // The objects are stored before the page opens, one for each side of the same card, so each face
  // must pick out its own.
  ASSERT_TRUE(run(ReviewObjectRepos().insertAsync({.id = "note", .studySetId = setId, .reviewCardId = card,
                                                   .side = ReviewCardSide::question, .type = ReviewObjectType::text,
                                                   .data = "勒夏特列原理", .offsetX = 40, .offsetY = 60, .width = 160,
                                                   .height = 40},
                                                  *database())));
  ASSERT_TRUE(run(ReviewObjectRepos().insertAsync({.id = "photo", .studySetId = setId, .reviewCardId = card,
                                                   .side = ReviewCardSide::answer, .type = ReviewObjectType::picture,
                                                   .data = "a.png", .offsetX = 40, .offsetY = 60, .width = 80,
                                                   .height = 40},
                                                  *database())));
  showPage(group);
  ASSERT_TRUE(QTest::qWaitFor([&] { return page->controller().hasCurrentCard(); }));
  auto objects = tk::Container::instance().find<ReviewObjectController>();
  ASSERT_TRUE(QTest::qWaitFor([&] { return objects->getFaceObjects(" " + card + " ", ReviewCardSide::question).size() == 1; }))
      << "the key ignores the spaces around the id";
  EXPECT_EQ(ReviewObjectController::buildFaceKey("  x ", ReviewCardSide::answer), "x::answer");
  const QImage question = page->face()->grab().toImage();
  // The note's corner lies at (40, 60), so this pixel is 2 inside it, clear of the text; the
  // tolerance of 30 allows for a slightly different shade.
  EXPECT_TRUE(tk::test::near(question.pixel(42, 62), QColor::fromRgba(0xFFFFECB3), 30));
  tapFace();
  finishFlip();
  // The answer's objects are waited for separately, after the turn.
  ASSERT_TRUE(QTest::qWaitFor([&] { return objects->getFaceObjects(card, ReviewCardSide::answer).size() == 1; }));
  tk::test::saveShotsAtEachRatio(window, "review_face_marks_answer");
}

TEST(ReviewCompletionPanelTest, FiguresBoostAndFriendlyTimes) {
  const auto summaryOf = [](int hard, int normal, int easy) {
    ReviewSessionSummary summary;
    // The running number gives every result a card id of its own, across all three difficulties.
    int i = 0;
    for (int n = 0; n < hard; ++n) summary = summary.addResult(ReviewDifficulty::hard, std::nullopt, QString::number(i++));
    for (int n = 0; n < normal; ++n) summary = summary.addResult(ReviewDifficulty::normal, std::nullopt, QString::number(i++));
    for (int n = 0; n < easy; ++n) summary = summary.addResult(ReviewDifficulty::easy, std::nullopt, QString::number(i++));
    return summary;
  };
  EXPECT_EQ(ReviewCompletionPanel::masteryBoost(summaryOf(0, 0, 0)), 0);
  // The boost reflects how the cards went and not how many there were: one normal answer gives 6,
  // two hard ones only 1, and one normal with three easy ones 9.
  EXPECT_EQ(ReviewCompletionPanel::masteryBoost(summaryOf(0, 1, 0)), 6);
  EXPECT_EQ(ReviewCompletionPanel::masteryBoost(summaryOf(2, 0, 0)), 1);
  EXPECT_EQ(ReviewCompletionPanel::masteryBoost(summaryOf(0, 1, 3)), 9);
  EXPECT_EQ(ReviewCompletionPanel::subtitle(summaryOf(0, 0, 0)), "当前组没有更多已到期卡片了");
  EXPECT_EQ(ReviewCompletionPanel::subtitle(summaryOf(1, 0, 0)), "今天的记忆已经加固完成");

  // Without statistics the streak shows 0 with a loading caption, and the day's count falls back
  // to this session: 1 hard + 1 normal = 2.
  const auto withoutStats = ReviewCompletionPanel::dayFigures(summaryOf(1, 1, 0), std::nullopt);
  EXPECT_EQ(withoutStats[0].value, "0");
  EXPECT_EQ(withoutStats[0].caption, "统计加载中");
  EXPECT_EQ(withoutStats[1].value, "2");
  EXPECT_EQ(withoutStats[1].caption, "完成 1 组");
  EXPECT_EQ(withoutStats[2].caption, "继续加油！");
  EXPECT_EQ(ReviewCompletionPanel::dayFigures(summaryOf(0, 0, 0), std::nullopt)[1].caption, "完成 0 组");
  // Once statistics are there they win over the session: the count is their 7, not the single card
  // of this summary.
  const auto withStats = ReviewCompletionPanel::dayFigures(
      summaryOf(1, 0, 0), ReviewStatsSummary{.todayReviewCount = 7, .todayReviewedGroupCount = 3,
                                             .currentStreakDays = 4, .longestStreakDays = 9, .conqueredHardCount = 0});
  EXPECT_EQ(withStats[0].value, "4");
  EXPECT_EQ(withStats[0].caption, "最长 9 天");
  EXPECT_EQ(withStats[1].value, "7");
  EXPECT_EQ(withStats[1].caption, "完成 3 组");
  EXPECT_EQ(withStats[2].caption, "保持节奏");
  for (const auto& figure : withStats) {
    // The icons are drawn as characters of this font, so a code point missing from it would not
    // show the intended picture.
    EXPECT_TRUE(QFontMetrics(QFont("Material Icons")).inFontUcs4(figure.glyph)) << figure.label.toStdString();
  }

  // A fixed present keeps the results independent of the day the test runs. Only the same and the
  // next calendar day get a word; the day before and a date in the following year are both written
  // as month and day, without the year.
  const QDateTime now(QDate(2026, 5, 3), QTime(10, 0));
  EXPECT_EQ(ReviewCompletionPanel::formatFriendlyDateTime(QDateTime(QDate(2026, 5, 3), QTime(23, 59)), now), "今天 23:59");
  EXPECT_EQ(ReviewCompletionPanel::formatFriendlyDateTime(QDateTime(QDate(2026, 5, 4), QTime(0, 5)), now), "明天 00:05");
  EXPECT_EQ(ReviewCompletionPanel::formatFriendlyDateTime(QDateTime(QDate(2027, 3, 7), QTime(18, 30)), now),
            "03-07 18:30");
  EXPECT_EQ(ReviewCompletionPanel::formatFriendlyDateTime(QDateTime(QDate(2026, 5, 2), QTime(9, 5)), now), "05-02 09:05");
  EXPECT_EQ(ReviewCompletionPanel::nextReviewTitle(std::nullopt, now), "暂无新的到期安排");
}

TEST(ReviewCompletionPanelTest, TomorrowIsTheNextCalendarDayAcrossAClockChange) {
  // Days of 25 and 23 hours in a zone with daylight saving.
  const QTimeZone berlin("Europe/Berlin");
  // Stands before the environment is changed, so that leaving the test here needs no restoring.
  ASSERT_TRUE(berlin.isValid());
  const QByteArray previous = qgetenv("TZ");
  qputenv("TZ", "Europe/Berlin");
  // The C library reads TZ again only when told to, so the call is needed after the change here
  // and after the restoring below.
  tzset();
  const struct {
    QDate day;
    QTime now, next;
  } cases[] = {{QDate(2026, 10, 25), QTime(10, 0), QTime(8, 0)}, {QDate(2026, 10, 25), QTime(0, 30), QTime(0, 10)},
               {QDate(2026, 3, 29), QTime(23, 30), QTime(23, 50)}};
  for (const auto& c : cases) {
    const QDateTime now(c.day, c.now, berlin), next(c.day.addDays(1), c.next, berlin);
    EXPECT_EQ(ReviewCompletionPanel::formatFriendlyDateTime(next, now), "明天 " + c.next.toString("HH:mm"))
        << c.day.toString().toStdString();
  }
  // A null array means that the variable was not set at all, which differs from set but empty, so
  // it is removed instead of being written back.
  if (previous.isNull()) {
    qunsetenv("TZ");
  } else {
    qputenv("TZ", previous);
  }
  tzset();
}

}  // namespace

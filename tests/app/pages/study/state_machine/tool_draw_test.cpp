/*
 * Drives the pen and eraser tool of the study page, first through its helpers alone (stroke copy,
 * eraser cuts, strike gesture, ruler lock) and then as a whole in a page view over a real PDF. The
 * fixture turns page points into pointer events, and the tool answers in two stages: its own copy
 * of the page changes during the gesture, and the database rows follow once the event loop has run
 * the command. Tests therefore read the copy straight after a gesture and wait before they read
 * the rows. The fixtures without a command manager show what happens when the second stage fails.
 * Objects the tool looks up in the container must be registered before the tool is made, so the
 * order of members, base classes and calls matters.
 */
#include "pages/study/state_machine/tool_draw.h"

#include "../../../../../tools/pdf_view_scene.h"
#include "../../command/fake_card_controller.h"
#include "../../command/fake_glyph_controller.h"
#include "../../command/registered_fake.h"
#include "controllers/stroke_prediction_controller.h"
#include "database/repos/draw_path_repos.h"
#include "database/repos/tape_repos.h"
#include "folira/widgets/interactive_viewer.h"
#include "folira/widgets/pdf_viewer.h"
#include "pages/command/command_manager.h"
#include "pages/study/state_machine/strike_delete_gesture.h"
#include "pages/study/state_machine/stroke_eraser_cut.h"
#include "pages/study/state_machine/tape_eraser_cut.h"
#include "pages/study/state_machine/tool_draw_document_strokes.h"
#include "support/eventually.h"
#include "support/fake_ruler.h"
#include "support/one_layer_controller.h"
#include "support/screenshot.h"
#include "utils/stroke_bounds.h"

#include <QScopeGuard>
#include <QPointingDevice>
#include <QTabletEvent>

#include <gtest/gtest.h>

#include <functional>

namespace {

using pdf_view_scene::wait;
using pdf_view_scene::waitUntil;
using DrawPhase = DrawingPointerEvent::Phase;

// Points count from the page offset, which is 0 here, so they equal page points until a test sets
// an offset. The 10 by 10 size stays the same however far the points reach; a query that finds a
// stroke at x = 50 thus shows that the index goes by the points and not by this box.
std::shared_ptr<DrawPath> strokeAt(const QString& id, qint64 page, std::vector<StrokePoint> points,
                                   double width = 1.0) {
  return std::make_shared<DrawPath>(DrawPath::Init{
      .id = id, .studySetId = "set", .filePathName = "doc.pdf", .layerId = "layer", .pageNumber = page,
      .brushType = EBrushType::pen, .pathType = EPathType::path, .color = 0xFF000000, .baseStrokeWidth = width,
      .opacity = 255, .points = StrokePointList::make(std::move(points)), .positionType = EPositionType::pdfPage,
      .offsetXOfPage = 0, .offsetYOfPage = 0, .width = 10, .height = 10});
}

// Keeps the order of the list, so comparing the result checks paint order as well as membership.
QStringList idsOf(const DrawPathList& strokes) {
  QStringList ids;
  for (const auto& stroke : strokes) ids << stroke->id;
  return ids;
}

// One copy is carried through a chain of changes, each step building on the last. Page 1 goes from
// a, b, c to a, b when c moves to page 2, then to b, d after the add and the delete, and ends as
// b, e.
TEST(ToolDrawDocumentStrokesTest, NoticesKeepPaintOrderAndTheIndexFollows) {
  ToolDrawDocumentStrokes copy;
  copy.replaceAll({strokeAt("a", 1, {{0, 0, 1}}), strokeAt("b", 1, {{50, 0, 1}}), strokeAt("c", 1, {{100, 0, 1}})});
  EXPECT_EQ(idsOf(copy.query(1, QRectF(40, -5, 20, 10))), QStringList{"b"});

  // A notice carries the old strokes first and the new ones second. The index has to drop b at x =
  // 50 and take it in at x = 300, while its place between a and c stays.
  copy.applyChange({"doc.pdf", {strokeAt("b", 1, {{50, 0, 1}})}, {strokeAt("b", 1, {{300, 0, 1}})},
                    EDrawPathChageType::update});
  EXPECT_EQ(idsOf(copy.page(1)), (QStringList{"a", "b", "c"})) << "an update keeps the stroke's place";
  EXPECT_TRUE(copy.query(1, QRectF(40, -5, 20, 10)).empty());
  EXPECT_EQ(idsOf(copy.query(1, QRectF(290, -5, 20, 10))), QStringList{"b"});

  // c was third on page 1, but page 2 is empty, so its old place would lie past the end of the
  // list; it lands at the only place there is.
  copy.applyChange({"doc.pdf", {strokeAt("c", 1, {{100, 0, 1}})}, {strokeAt("c", 2, {{0, 0, 1}})},
                    EDrawPathChageType::update});
  EXPECT_EQ(idsOf(copy.page(2)), QStringList{"c"}) << "moved to another page, clamped to its length";

  copy.applyChange({"doc.pdf", {}, {strokeAt("d", 1, {{0, 0, 1}})}, EDrawPathChageType::add});
  copy.applyChange({"doc.pdf", {strokeAt("a", 1, {{0, 0, 1}})}, {}, EDrawPathChageType::delete_});
  EXPECT_EQ(idsOf(copy.page(1)), (QStringList{"b", "d"}));
  EXPECT_EQ(idsOf(copy.query(1, QRectF(-5, -5, 10, 10))), QStringList{"d"});

  copy.append(strokeAt("e", 1, {{200, 0, 1}}));
  // Three strokes are asked for and two are counted: the unknown id is passed over without
  // failing, and c is found on page 2 although d is on page 1.
  EXPECT_EQ(copy.remove({strokeAt("d", 1, {{0, 0, 1}}), strokeAt("unknown", 1, {{0, 0, 1}}), strokeAt("c", 2, {{0, 0, 1}})}),
            2u)
      << "strokes go by id, each from its own page";
  EXPECT_EQ(idsOf(copy.page(1)), (QStringList{"b", "e"}));
  EXPECT_TRUE(copy.page(2).empty());
  EXPECT_TRUE(copy.query(1, QRectF(-5, -5, 10, 10)).empty());
}

TEST(StrokeEraserCutTest, CutsWhereTheEraserReachesTheInk) {
  // A horizontal line of points 2 apart from x = 0 to 40, 1 mm wide.
  std::vector<StrokePoint> line;
  for (int x = 0; x <= 40; x += 2) line.push_back({double(x), 0, 1});
  const auto stroke = strokeAt("s", 1, line);
  // Half the width of the ink in page points. The eraser meets ink this far from the centre line,
  // which is why the cases below add it to their distances.
  const double half = pointsPerMillimetre / 2;

  // The result is empty when the eraser misses, which differs from a touched stroke with no runs
  // left. Here the eraser covers x = 17 to 23, so one run must end before 17 and the other begin
  // after 23.
  const auto middle = stroke_eraser_cut::survivingRuns(*stroke, QPointF(), QPointF(20, 0), 3);
  ASSERT_TRUE(middle);
  ASSERT_EQ(middle->size(), 2u);
  EXPECT_LT(middle->front().back().x, 20 - 3);
  EXPECT_GT(middle->back().front().x, 20 + 3);

  struct Case {
    QPointF centre;
    double radius;
    bool touched;
  };
  // The ink's lower edge lies at y = half. A radius of 10 around y = 10 + half only just gets
  // there and does not count; around y = 9 + half it overlaps by 1 and does. The last eraser spans
  // x = 95 to 105, far past the line's end at 40.
  const std::vector<Case> cases{
      {QPointF(20, 10 + half), 10, false},  // the boxes only share an edge
      {QPointF(20, 9 + half), 10, true},
      {QPointF(100, 0), 5, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(stroke_eraser_cut::survivingRuns(*stroke, QPointF(), c.centre, c.radius).has_value(), c.touched)
        << c.centre.x() << "," << c.centre.y();

  // Unlike the box test above, equality counts here: the point (20, 0) is 3 + half away, which is
  // exactly the radius plus half the ink. With 2.9 it falls 0.1 short.
  EXPECT_TRUE(stroke_eraser_cut::reachesAnyPoint(*stroke, QPointF(), QPointF(20, 3 + half), 3)) << "within the reach";
  EXPECT_FALSE(stroke_eraser_cut::reachesAnyPoint(*stroke, QPointF(), QPointF(20, 3 + half), 2.9));
}

// The band is 10 wide, so its edges lie at y = -5 and 5. The cut is as long as the part of the
// circle's chord on the centre line or, for a centre outside the band, on the nearer edge.
TEST(TapeEraserCutTest, TheEraserCutsTheChordOfItsCircleAlongTheBand) {
  using tape_eraser_cut::Segment;
  const Segment tape{{0, 0}, {100, 0}};
  struct Case {
    const char* what;
    QPointF centre;
    double radius;
    std::vector<Segment> partial;
  };
  // For the centre at y = 8 the edge is 3 away, so half the chord is sqrt(25 - 9) = 4 and the cut
  // runs from 46 to 54. At y = 10 the edge is 5 away, the chord shrinks to nothing and the tape
  // stays whole. Near the end the cut runs from 0.5 to 5.5, and the 0.5 left before it is dropped.
  const std::vector<Case> cases{
      {"centred in the band: 2r", {50, 0}, 5, {{{0, 0}, {45, 0}}, {{55, 0}, {100, 0}}}},
      {"beyond the edge: the chord", {50, 8}, 5, {{{0, 0}, {46, 0}}, {{54, 0}, {100, 0}}}},
      {"grazing the edge", {50, 10}, 5, {tape}},
      {"near an end: no sliver", {3, 0}, 2.5, {{{5.5, 0}, {100, 0}}}},
      {"away", {50, 30}, 5, {tape}},
  };
  for (const Case& c : cases) {
    const auto parts = tape_eraser_cut::splitSegment(tape, c.centre, c.radius, 10);
    // Stops the test on a wrong count, since the loop below indexes both lists by the same i.
    ASSERT_EQ(parts.size(), c.partial.size()) << c.what;
    for (std::size_t i = 0; i < parts.size(); ++i) {
      EXPECT_NEAR(QLineF(parts[i].start, c.partial[i].start).length(), 0, 1e-9) << c.what;
      EXPECT_NEAR(QLineF(parts[i].end, c.partial[i].end).length(), 0, 1e-9) << c.what;
    }
  }
  // Whole mode meets the square ends of the band.
  EXPECT_EQ(tape_eraser_cut::eraseWholeSegment(tape, {-2, 6}, 2, 10).size(), 1u);
  // The nearest corner of the band is (0, 5), which is sqrt(4 + 1), about 2.24, from the eraser's
  // centre. A radius of 2 misses it and 2.3 reaches it.
  EXPECT_TRUE(tape_eraser_cut::eraseWholeSegment(tape, {-2, 6}, 2.3, 10).empty());
  // A tape of 0.5 or less goes whole or stays.
  const Segment dot{{0, 0}, {0.4, 0}};
  // The edge of the band is 14 - 5 = 9 from the centre, so 9.5 reaches the dot and 8.9 does not.
  // No piece of a tape 0.4 long could exceed 0.5, hence there is nothing between gone and
  // untouched.
  EXPECT_TRUE(tape_eraser_cut::splitSegment(dot, {0, 14}, 9.5, 10).empty());
  EXPECT_EQ(tape_eraser_cut::splitSegment(dot, {0, 14}, 8.9, 10).size(), 1u);
}

// Goes through the recognition in stages: points become signed horizontal runs, three alternating
// runs make a strike, the size of the scribble must suit the glyph, and the path must cross it.
TEST(StrikeDeleteGestureTest, ThreeAlternatingSweepsOfTheGlyphsSizeStrikeIt) {
  using namespace strike_delete_gesture;
  struct RunCase {
    const char* what;
    std::vector<double> xs;
    std::vector<double> runs;
    bool threePhase;
  };
  // A run is signed by its direction. In the jitter case the step of 0.3 is skipped but the next
  // step starts from 10.3, which gives 10 + 9.7 = 19.7. In the third case the step back of 5 is
  // dropped, yet it still parts the two runs of 20 instead of joining them into one of 40.
  const std::vector<RunCase> runCases{
      {"right, left, right", {0, 20, 5, 25}, {20, -15, 20}, true},
      {"jitter neither ends nor extends a run", {0, 10, 10.3, 20}, {19.7}, false},
      {"a short step back is dropped", {0, 20, 15, 35}, {20, 20}, false},
      {"two sweeps", {0, 30, 0}, {30, -30}, false},
  };
  for (const RunCase& c : runCases) {
    std::vector<QPointF> points;
    for (double x : c.xs) points.emplace_back(x, 0);
    const auto runs = collectHorizontalRuns(points);
    ASSERT_EQ(runs.size(), c.runs.size()) << c.what;
    for (std::size_t i = 0; i < runs.size(); ++i) EXPECT_NEAR(runs[i], c.runs[i], 1e-9) << c.what;
    EXPECT_EQ(hasThreePhaseHorizontalStrike(runs), c.threePhase) << c.what;
  }

  const std::vector<double> sweeps{40, -40, 40};
  const QRectF scribble(0, 0, 41, 6);
  // Five points are enough and four are not, with the same box and the same sweeps. The scribble
  // must also be flat: 6 high on a width of 41 passes, 40 high does not.
  EXPECT_TRUE(isStrikeDeleteGesture(5, scribble, sweeps));
  EXPECT_FALSE(isStrikeDeleteGesture(4, scribble, sweeps)) << "4 points";
  EXPECT_FALSE(isStrikeDeleteGesture(5, QRectF(0, 0, 41, 40), sweeps)) << "too tall";
  EXPECT_TRUE(strikeGestureMatchesGlyphSize(QRectF(0, 0, 20, 24), sweeps, scribble));
  // A scribble 45 high is accepted over a glyph only 4 high because it is 80 wide, so the limit
  // cannot come from the glyph's height alone.
  EXPECT_TRUE(strikeGestureMatchesGlyphSize(QRectF(0, 0, 4, 4), sweeps, QRectF(0, 0, 80, 45)))
      << "the height limit grows with the width";
  EXPECT_FALSE(strikeGestureMatchesGlyphSize(QRectF(0, 0, 60, 24), sweeps, scribble)) << "narrower than the glyph";

  const std::vector<QPointF> line{{-30, 20}, {30, 20}};
  // Centred on the origin and reaching from y = -30 to 30, so the path at y = 20 crosses it. A
  // quarter turn about the centre leaves it only 5 to either side in y, and the same path misses.
  // The path at y = 40 passes below it even unturned.
  const QRectF tall(-5, -30, 10, 60);
  EXPECT_TRUE(isGlyphIntersectStrikePath(tall, line, 0));
  EXPECT_FALSE(isGlyphIntersectStrikePath(tall, line, M_PI / 2)) << "turned, the glyph lies flat";
  EXPECT_FALSE(isGlyphIntersectStrikePath(tall, {{-30, 40}, {30, 40}}, 0));
}

TEST(RulerStrokeLockTest, StrokesBesideAnEdgeLockToItAndOthersOnlyOnceTheyCrossIt) {
  FakeRuler ruler;
  ruler._angle = 0;
  const RulerController& lock = ruler;
  // Positions are given in the ruler's own frame, with its centre at (0, 0) and y growing
  // downwards, and turned into the global ones that the controller takes.
  const auto at = [&](double x, double y) { return ruler.toGlobal({x, y}); };
  EXPECT_EQ(lock.regionOf(at(0, 0)), RulerRegion::ruler);
  EXPECT_EQ(lock.regionOf(at(0, -60)), RulerRegion::above);
  EXPECT_EQ(lock.regionOf(at(0, 60)), RulerRegion::below);
  EXPECT_EQ(lock.regionOf(at(400, 0)), RulerRegion::outside);

  // The snap band is narrower than the region above the ruler: a point at y = -60 has a nearby
  // boundary, one at -80 has none. Past the end there is none at any of the heights tried.
  EXPECT_EQ(lock.boundaryNear(at(0, -60)), RulerRegion::above);
  EXPECT_EQ(lock.boundaryNear(at(0, 70)), RulerRegion::below);
  EXPECT_EQ(lock.boundaryNear(at(0, -80)), std::nullopt) << "beyond the snap band";
  EXPECT_EQ(lock.boundaryNear(at(400, -60)), std::nullopt) << "beyond the ruler's end";

  // The last argument is the stroke's width, which shifts the projected line. A point beyond the
  // end is pulled back along the edge, here from x = 400 to 300.
  const QPointF projected = lock.projectToBoundary(at(10, -60), RulerRegion::above, 2);
  EXPECT_NEAR(QLineF(projected, at(10, -51.5)).length(), 0, 1e-9);
  EXPECT_NEAR(QLineF(lock.projectToBoundary(at(400, 60), RulerRegion::below), at(300, 49.5)).length(), 0, 1e-9);

  // The arguments are the region where the stroke began, the lock it has so far and the current
  // position. Beside the edge nothing locks yet; at y = -45 the pen has moved onto the ruler and
  // the stroke takes the edge it came from.
  EXPECT_EQ(lock.resolveStrokeLockedBoundary(RulerRegion::above, std::nullopt, at(0, -60), 0), std::nullopt);
  EXPECT_EQ(lock.resolveStrokeLockedBoundary(RulerRegion::above, std::nullopt, at(0, -45), 0), RulerRegion::above)
      << "crossed the edge it started beside";
  EXPECT_EQ(lock.resolveStrokeLockedBoundary(RulerRegion::outside, std::nullopt, at(0, -45), 0), std::nullopt)
      << "started beyond the ends";
  // At y = -90 the pen is beyond the snap band, so only the lock passed in can explain the result:
  // once taken, a lock does not depend on distance.
  EXPECT_EQ(lock.resolveStrokeLockedBoundary(RulerRegion::above, RulerRegion::above, at(0, -90), 0),
            RulerRegion::above)
      << "stays locked";
}

// A study set over a real PDF in a page view with the pen tool current.
class ToolDrawTest : public ::testing::Test {
 protected:
  // The command manager goes into the container before the tool exists. The pen is set only after
  // the settings have loaded, so that a load still running cannot replace the colour and width,
  // and showNotice is hooked up before the tool becomes current, so that no notice is missed.
  explicit ToolDrawTest(bool withCommands = true) {
    if (withCommands) commands = tk::Container::instance().put(std::make_shared<CommandManager>());
    wait(scene.strokes->settingsLoadedAsync());
    scene.strokes->penSetting.color.set(0xFFD50000);
    scene.strokes->penSetting.strokeWidth.set(1.2);
    tool = std::make_shared<ToolDraw>();
    tool->showNotice = [this](QWidget*, const QString& message) { notices << message; };
    scene.tools->setNewTool(tool);
    // Tall enough to show the tapes at the foot of the page.
    view = scene.show(QSize(600, 1000));
    scene.settle();
  }
  // Pending commands are run out while the view, the tool and the manager are all still there. The
  // manager is taken from the container last, since it outlives the test otherwise and the next
  // fixture would find it.
  ~ToolDrawTest() override {
    if (commands) wait(commands->waitForPendingCommandsAsync());
    view.reset();
    scene.tools->closeCurrentTool();
    tk::Container::instance().remove<CommandManager>(true);
  }

  // Maps a point of page 1 to the screen at the current zoom and scroll. The result of
  // documentToGlobal is dereferenced as it is, so the view has to be able to place the page
  // already.
  QPointF onPage(QPointF point) const {
    return *scene.controller->documentToGlobal(scene.controller->defaultToDocument(point, 1));
  }

  // A pen sample the way the tablet sends it, through the view's listener.
  void tablet(QEvent::Type type, QPointF pagePoint, double pressure, bool eraserEnd = false) {
    // Kept to the end of the process, as the platform keeps its devices.
    static const auto* pen = new QPointingDevice("pen", 7, QInputDevice::DeviceType::Stylus,
                                                 QPointingDevice::PointerType::Pen,
                                                 QInputDevice::Capability::Position | QInputDevice::Capability::Pressure, 1, 2);
    // Shares the id of the pen and differs in its pointer type, as the two ends of one stylus do;
    // this type is what tells the tool to erase.
    static const auto* eraser = new QPointingDevice("eraser", 7, QInputDevice::DeviceType::Stylus,
                                                    QPointingDevice::PointerType::Eraser,
                                                    QInputDevice::Capability::Position | QInputDevice::Capability::Pressure, 1, 2);
    QWidget& target = view->viewer()->viewport();
    const QPointF global = onPage(pagePoint);
    // On release the left button is still the one that changed, but it no longer counts as held,
    // as Qt reports it.
    const Qt::MouseButtons buttons = type == QEvent::TabletRelease ? Qt::NoButton : Qt::LeftButton;
    QTabletEvent event(type, eraserEnd ? eraser : pen, target.mapFromGlobal(global), global, pressure, 12, -8, 0,
                       0, 0, Qt::NoModifier, Qt::LeftButton, buttons);
    QCoreApplication::sendEvent(&target, &event);
  }
  // A line of samples between two page points, 2 points apart.
  void sweep(QPointF from, QPointF to, bool eraserEnd = false) {
    // A sweep of 300 points gives 150 moves with the pressure rising from 0.3 to 0.9. A sweep
    // shorter than 2 points gives 0 steps, so the loop does not run, nothing is divided by 0, and
    // only the press and the release are sent.
    const int steps = int(QLineF(from, to).length() / 2);
    tablet(QEvent::TabletPress, from, 0.3, eraserEnd);
    for (int i = 1; i <= steps; ++i)
      tablet(QEvent::TabletMove, from + (to - from) * double(i) / steps, 0.3 + 0.6 * i / steps, eraserEnd);
    tablet(QEvent::TabletRelease, to, 0, eraserEnd);
  }
  // Constant pressure through the corners, a sample every 2 points.
  void scribble(const std::vector<QPointF>& corners) {
    tablet(QEvent::TabletPress, corners.front(), 0.5);
    // Each leg starts one step after its first corner, because the press or the leg before has
    // already sent that corner. Every corner is thus sampled exactly, and the turns are sharp.
    for (std::size_t leg = 1; leg < corners.size(); ++leg) {
      const QPointF from = corners[leg - 1], to = corners[leg];
      const int steps = int(QLineF(from, to).length() / 2);
      for (int i = 1; i <= steps; ++i) tablet(QEvent::TabletMove, from + (to - from) * double(i) / steps, 0.5);
    }
    tablet(QEvent::TabletRelease, corners.back(), 0);
  }
  // Hands the event to the view's own handler instead of sending it through Qt, so one helper can
  // play finger, mouse or stylus. The id tells simultaneous fingers apart.
  void touch(DrawPhase phase, PointerKind kind, QPointF pagePoint, int id = 3) {
    const QPointF global = onPage(pagePoint);
    view->handlePointer({kind, phase, 1, id, view->mapFromGlobal(global), global, 0.5, 0, 1,
                         phase == DrawPhase::up ? Qt::NoButton : Qt::LeftButton, DrawingPointerEvent::now()});
  }

  // Reads the rows through a repository of its own, so a stroke held only in the tool's or the
  // controller's memory does not show up. Strokes with an id beginning with "stroke-" are left out
  // of the counts.
  DrawPathList storedStrokes() {
    DrawPathList found;
    for (const auto& stroke : wait(DrawPathRepos().getListByStudysetAsync(scene.studySet.id)))
      if (!stroke->id.startsWith("stroke-")) found.push_back(stroke);
    return found;
  }
  std::vector<Tape> storedTapes() { return wait(TapeRepos().getListByStudysetAsync(scene.studySet.id)); }
  // Sorted, so that comparisons do not depend on the order in which the rows come back.
  static QStringList tapeIdsOf(const std::vector<Tape>& tapes) {
    QStringList ids;
    for (const Tape& tape : tapes) ids << tape.id;
    ids.sort();
    return ids;
  }
  // What the tool shows on page 1, whether stored or not. Comparing it with storedStrokes() tells
  // a preview from a saved edit.
  const DrawPathList& pageCopy() { return tool->documentStrokes(pdf_view_scene::Scene::filePathName).page(1); }

  // The share of pixels of the ink's colour in a box around a page point.
  double share(const QImage& shot, QPointF pagePoint, const std::function<bool(QColor)>& inked, int half) {
    // The image holds device pixels while the mapped point is in widget units, so the centre is
    // scaled. The half size is not: with 6 the box is 13 by 13, or 169 pixels, at any ratio, and a
    // share above 0.02 needs at least 4 inked ones.
    const double dpr = shot.devicePixelRatio();
    const QPointF at = view->mapFromGlobal(onPage(pagePoint)) * dpr;
    int hits = 0, all = 0;
    for (int y = int(at.y()) - half; y <= int(at.y()) + half; ++y)
      for (int x = int(at.x()) - half; x <= int(at.x()) + half; ++x, ++all)
        if (inked(shot.pixelColor(x, y))) ++hits;
    return double(hits) / all;
  }
  double redShare(const QImage& shot, QPointF pagePoint, int half = 6) {
    return share(shot, pagePoint, [](QColor c) { return c.red() > 150 && c.green() < 110 && c.blue() < 110; }, half);
  }
  // The scene's tapes are striped in dark and light teal.
  double tealShare(const QImage& shot, QPointF pagePoint, int half = 6) {
    return share(shot, pagePoint, [](QColor c) { return c.green() - c.red() > 25 && c.blue() - c.red() > 25; }, half);
  }
  QImage shoot(const QString& name, double dpr) {
    QImage image(view->size() * dpr, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::white);
    // Asks for a fresh drawing and lets the event loop act on it before the view is rendered;
    // otherwise the picture could show the page as it was before the last change.
    scene.controller->pdfDrawRefresh();
    QCoreApplication::processEvents();
    view->render(&image);
    // Pictures go to disk only when this variable names a directory. The checks use the returned
    // image and do not depend on it.
    const QString directory = qEnvironmentVariable("VORAZO_SCREENSHOT_DIR");
    if (!directory.isEmpty() && QDir().mkpath(directory)) image.save(QDir(directory).filePath(name + ".png"));
    return image;
  }

  // Declared ahead of the scene and the tool, so the glyph store is registered before either
  // exists and, as members are destroyed in reverse, goes after them.
  RegisteredFake<BeautifiedHandwritingController, FakeGlyphController> glyphs;
  pdf_view_scene::Scene scene{{.strokes = 0}};
  std::shared_ptr<CommandManager> commands;
  std::shared_ptr<ToolDraw> tool;
  std::unique_ptr<PdfView> view;
  QStringList notices;
};

TEST_F(ToolDrawTest, APenStrokeWithPressureIsStoredAndShownBeforeItsRowIsWritten) {
  sweep({80, 400}, {380, 400});
  ASSERT_EQ(pageCopy().size(), 1u) << "the tool shows the stroke at pen-up";
  const QString id = pageCopy().front()->id;
  // Nothing has run the event loop since pen-up, so the controller cannot have the stroke yet.
  // This check would lose its meaning after any wait.
  EXPECT_TRUE(scene.strokes->getDocumentDrawPath(pdf_view_scene::Scene::filePathName).empty())
      << "before the store has written it";
  ASSERT_TRUE(waitUntil([&] { return !storedStrokes().empty(); }, tk::test::kEventuallyDeadlineMs));

  // A second controller starts with no strokes in memory, so what it returns must have come from
  // the rows.
  const auto reopened = std::make_shared<DrawController>(scene.studySet);
  reopened->onInit();
  const DrawPathList again = wait(reopened->getDocumentDrawPathAsync(pdf_view_scene::Scene::filePathName));
  ASSERT_EQ(again.size(), 1u) << "the row survives reopening";
  const DrawPath& row = *again.front();
  EXPECT_EQ(row.id, id);
  EXPECT_EQ(row.pageNumber, 1);
  EXPECT_EQ(row.brushType, EBrushType::pen);
  EXPECT_EQ(row.strokeAlgorithmVersion, 2);
  EXPECT_NEAR(row.offsetXOfPage, 80, 1);
  EXPECT_NEAR(row.width, 300, 3);
  // At zoom 1 the 300 points of the sweep give about 200 samples, which leaves room for other zoom
  // levels.
  EXPECT_GT(row.pointList()->size(), 100u) << "resampled every 1.5 / zoom page points";
  const auto& points = row.pointList()->points();
  const auto meanPressure = [&](std::size_t from, std::size_t to) {
    double sum = 0;
    for (std::size_t i = from; i < to; ++i) sum += points[i].pressure;
    return sum / double(to - from);
  };
  // Compares the second eighth of the stroke with its last quarter: for 200 points, 25 to 49
  // against 150 to 199. The sweep's pressure rises evenly, so the later mean must be higher.
  const std::size_t quarter = points.size() / 4;
  EXPECT_LT(meanPressure(quarter / 2, quarter), meanPressure(3 * quarter, points.size()))
      << "the stroke widens as the pen presses harder";
  reopened->onClose();

  for (const double dpr : {1.0, 2.0}) {
    const QImage shot = shoot(QStringLiteral("tool_draw_pen_dpr%1").arg(dpr), dpr);
    EXPECT_GT(redShare(shot, {300, 400}), 0.02) << "dpr " << dpr;
    EXPECT_EQ(redShare(shot, {300, 440}), 0) << "dpr " << dpr;
  }
}

TEST_F(ToolDrawTest, TheStylusEraserEndCutsAStrokeInOneUndoStep) {
  sweep({80, 400}, {380, 400});
  ASSERT_TRUE(waitUntil([&] { return storedStrokes().size() == 1; }, tk::test::kEventuallyDeadlineMs));
  const QString original = storedStrokes().front()->id;
  // Taken after the row is there, so the command that stored the stroke is already counted and the
  // erase alone accounts for the one step added.
  const qsizetype steps = commands->undoListLength();

  sweep({230, 370}, {230, 430}, true);
  EXPECT_EQ(pageCopy().size(), 2u) << "the pieces show during the gesture";
  ASSERT_TRUE(waitUntil([&] { return storedStrokes().size() == 2; }, tk::test::kEventuallyDeadlineMs));
  EXPECT_FALSE(idsOf(storedStrokes()).contains(original));
  EXPECT_EQ(commands->undoListLength(), steps + 1);
  for (const double dpr : {1.0, 2.0}) {
    const QImage shot = shoot(QStringLiteral("tool_draw_erased_dpr%1").arg(dpr), dpr);
    EXPECT_EQ(redShare(shot, {230, 400}, 4), 0) << "dpr " << dpr;
    EXPECT_GT(redShare(shot, {120, 400}), 0.02) << "dpr " << dpr;
  }

  // Undo has to remove both pieces and bring the stroke back under its first id, in the rows and
  // in the tool's copy alike.
  ASSERT_TRUE(wait(commands->commandUndoAsync()));
  EXPECT_EQ(idsOf(storedStrokes()), QStringList{original});
  EXPECT_EQ(idsOf(pageCopy()), QStringList{original});
}

TEST_F(ToolDrawTest, TheWholeEraserTakesAStrokeWhoseInkItReaches) {
  sweep({80, 400}, {380, 400});
  ASSERT_TRUE(waitUntil([&] { return storedStrokes().size() == 1; }, tk::test::kEventuallyDeadlineMs));
  wait(scene.strokes->setCurrentToolAsync(DrawToolType::eraser));
  scene.strokes->eraserSetting.eraserMode.set(EraserMode::whole);
  // The last sample is at y = 380, still 20 points from the ink. The next sweep is only 1 point
  // long, so it is just a press and a release at 395 and 396; whole mode needs no longer movement
  // to take the stroke.
  sweep({150, 375}, {150, 380});
  EXPECT_EQ(pageCopy().size(), 1u) << "out of reach";
  sweep({150, 395}, {150, 396});
  EXPECT_TRUE(pageCopy().empty());
  ASSERT_TRUE(waitUntil([&] { return storedStrokes().empty(); }, tk::test::kEventuallyDeadlineMs));
}

TEST_F(ToolDrawTest, WhichPointersWriteFollowsTheInputMode) {
  struct Case {
    DrawMode mode;
    PointerKind kind;
    bool writes;
  };
  const std::vector<Case> cases{{DrawMode::stylus, PointerKind::touch, false},
                                {DrawMode::stylus, PointerKind::mouse, false},
                                {DrawMode::stylus, PointerKind::stylus, true},
                                {DrawMode::finger, PointerKind::touch, true},
                                {DrawMode::finger, PointerKind::mouse, true}};
  for (const Case& c : cases) {
    wait(scene.strokes->setDrawModeAsync(c.mode));
    // Strokes pile up from case to case, so each case compares with the count just before it
    // rather than with a fixed number.
    const std::size_t before = pageCopy().size();
    touch(DrawPhase::down, c.kind, {100, 200});
    for (int i = 1; i <= 10; ++i) touch(DrawPhase::move, c.kind, {100.0 + 5 * i, 200});
    touch(DrawPhase::up, c.kind, {150, 200});
    EXPECT_EQ(pageCopy().size() > before, c.writes) << int(c.mode) << " " << int(c.kind);
  }

  wait(scene.strokes->setDrawModeAsync(DrawMode::finger));
  // Both fingers are down at once, told apart by ids 1 and 2. The second one makes the gesture
  // something other than writing, so the stroke in progress must be gone at once.
  touch(DrawPhase::down, PointerKind::touch, {100, 300}, 1);
  touch(DrawPhase::move, PointerKind::touch, {130, 300}, 1);
  touch(DrawPhase::down, PointerKind::touch, {100, 500}, 2);
  EXPECT_FALSE(tool->viewportRecord(0)->tempPath) << "a second finger ends the first one's stroke";
  touch(DrawPhase::down, PointerKind::stylus, {100, 600}, 4);
  // The mode changes asynchronously. The result of the wait is ignored on purpose: the check that
  // follows reports the actual value if the time runs out.
  waitUntil([&] { return scene.strokes->drawMode.value() == DrawMode::stylus; }, tk::test::kEventuallyDeadlineMs);
  EXPECT_EQ(scene.strokes->drawMode.value(), DrawMode::stylus) << "a stylus switches to stylus mode";
}

TEST_F(ToolDrawTest, AHeldStraightPathBecomesALineAndThePredictionRestsWithThePen) {
  EXPECT_EQ(ToolDraw::predictionHorizonMs(), 0) << "no prediction without the user's level";
  auto prediction = tk::Container::instance().put(std::make_shared<StrokePredictionController>());
  waitUntil([&] { return !prediction->isLoading.value(); }, tk::test::kEventuallyDeadlineMs);
  // Set only once loading has finished, so that a stored level cannot overwrite it.
  prediction->coefficient.set(StrokePredictionLevel(StrokePredictionLevel::medium).coefficient());
  EXPECT_EQ(ToolDraw::predictionHorizonMs(), 24) << "the level's coefficient";
  // Runs however the test ends, including the early return of a failed ASSERT; a controller left
  // in the container would give later tests a prediction they do not expect.
  const auto unregister = qScopeGuard([] { tk::Container::instance().remove<StrokePredictionController>(true); });
  wait(scene.strokes->setCurrentToolAsync(DrawToolType::ballPointPen));
  tablet(QEvent::TabletPress, {100, 300}, 0.5);
  // The path runs from x = 100 to 260 with a wobble of 0.3, which is straight enough to become a
  // line. No event follows, so the waits below are the time the pen rests.
  for (int i = 1; i <= 40; ++i) tablet(QEvent::TabletMove, {100.0 + 4 * i, 300.0 + (i % 2) * 0.3}, 0.5);
  const ToolDrawViewport& record = *tool->viewportRecord(0);
  waitUntil([&] { return record.predictionIdle; }, tk::test::kEventuallyDeadlineMs);
  EXPECT_TRUE(record.predictionIdle) << "no predicted point after a rest";
  waitUntil([&] { return record.straightLineActive; }, tk::test::kEventuallyDeadlineMs);
  ASSERT_TRUE(record.straightLineActive);
  // The live path collapses to its start and its end. Further moves replace the end, so the count
  // stays at 2 however far the pen travels.
  EXPECT_EQ(record.livePoints->size(), 2u);
  tablet(QEvent::TabletMove, {300, 320}, 0.5);
  EXPECT_EQ(record.livePoints->size(), 2u) << "later moves only move the end";
  tablet(QEvent::TabletRelease, {300, 320}, 0);
  const DrawPath& line = *pageCopy().back();
  const double zoom = scene.controller->currentZoom();
  ASSERT_GT(line.pointList()->size(), 2u);
  const auto& points = line.pointList()->points();
  // The two points are filled in again when the line is finished. From (100, 300) to (300, 320) is
  // about 201 points, so at zoom 1 the limit of 8 takes at least 26 steps. The pressure is 1
  // throughout although the samples came with 0.5.
  for (std::size_t i = 1; i < points.size(); ++i) {
    EXPECT_LE(std::hypot(points[i].x - points[i - 1].x, points[i].y - points[i - 1].y), 8 / zoom + 1e-6);
    EXPECT_EQ(points[i].pressure, 1);
  }
}

TEST_F(ToolDrawTest, APenHeldStillAndHardErasesUntilItLifts) {
  sweep({80, 400}, {380, 400});
  ASSERT_TRUE(waitUntil([&] { return storedStrokes().size() == 1; }, tk::test::kEventuallyDeadlineMs));
  // A hard press with no movement after it. The wait below lets the time pass that turns the pen
  // into an eraser; a move sent first would make this an ordinary stroke.
  tablet(QEvent::TabletPress, {200, 400}, 0.9);
  waitUntil([&] { return scene.strokes->currentTool.value() == DrawToolType::eraser; },
            tk::test::kEventuallyDeadlineMs);
  EXPECT_EQ(scene.strokes->currentTool.value(), DrawToolType::eraser);
  tablet(QEvent::TabletMove, {200, 401}, 0.9);
  tablet(QEvent::TabletRelease, {200, 401}, 0);
  // The switch to the eraser lasts for this one contact: after the lift the tool chosen before
  // must be current again without anyone setting it.
  waitUntil([&] { return scene.strokes->currentTool.value() == DrawToolType::pen; }, tk::test::kEventuallyDeadlineMs);
  EXPECT_EQ(scene.strokes->currentTool.value(), DrawToolType::pen) << "the pen comes back";
  EXPECT_TRUE(waitUntil([&] { return storedStrokes().size() == 2; }, tk::test::kEventuallyDeadlineMs))
      << "the stroke was cut";
}

TEST_F(ToolDrawTest, ErasingGesturesKeepTheirOwnEditsAndADroppedOneLeavesThePage) {
  sweep({80, 300}, {380, 300});
  sweep({80, 500}, {380, 500});
  ASSERT_TRUE(waitUntil([&] { return storedStrokes().size() == 2; }, tk::test::kEventuallyDeadlineMs));
  // The second gesture starts while the first one's command still waits.
  sweep({230, 270}, {230, 330}, true);
  // No wait stands between the two sweeps, because the overlap is the point: the second gesture
  // must neither lose the first one's pieces nor store them again.
  sweep({230, 470}, {230, 530}, true);
  ASSERT_TRUE(waitUntil([&] { return storedStrokes().size() == 4; }, tk::test::kEventuallyDeadlineMs))
      << "both strokes cut in two";
  EXPECT_EQ(pageCopy().size(), 4u);

  // A gesture that a tool change drops is not stored, and the page shows
  // again what is.
  tablet(QEvent::TabletPress, {150, 270}, 0.5, true);
  for (int y = 272; y <= 330; y += 2) tablet(QEvent::TabletMove, {150, double(y)}, 0.5, true);
  // The eraser at x = 150 cuts the left piece of the upper stroke, which ran from 80 to the
  // earlier cut near 230, so 4 strokes become 5 on screen.
  EXPECT_EQ(pageCopy().size(), 5u);
  wait(scene.strokes->setCurrentToolAsync(DrawToolType::marker));
  EXPECT_EQ(pageCopy().size(), 4u);
  // The release arrives after its gesture has been dropped and must not store it after all.
  // Waiting for the commands first makes sure the count below is final.
  tablet(QEvent::TabletRelease, {150, 330}, 0, true);
  wait(commands->waitForPendingCommandsAsync());
  EXPECT_EQ(storedStrokes().size(), 4u);
}

TEST_F(ToolDrawTest, TheEraserCutsATapeAndItsPiecesAreStoredInOneUndoStep) {
  ASSERT_EQ(tapeIdsOf(storedTapes()), (QStringList{"tape-covered", "tape-revealed"}));
  const qsizetype steps = commands->undoListLength();
  tablet(QEvent::TabletPress, {180, 670}, 0.5, true);
  // Across the centre line, stopping short of the other tape.
  for (int y = 672; y <= 716; y += 2) tablet(QEvent::TabletMove, {180, double(y)}, 0.5, true);
  std::vector<Tape> preview;
  // Asked for in mid-gesture, with the pen still down, so these tapes can only be the tool's
  // preview: two pieces and the untouched tape.
  ASSERT_TRUE(tool->previewTapesForPage(pdf_view_scene::Scene::filePathName, 1, 0, preview));
  EXPECT_EQ(preview.size(), 3u) << "the pieces show during the gesture";
  EXPECT_FALSE(tapeIdsOf(preview).contains("tape-covered"));
  tablet(QEvent::TabletRelease, {180, 716}, 0, true);

  ASSERT_TRUE(waitUntil([&] { return storedTapes().size() == 3; }, tk::test::kEventuallyDeadlineMs));
  EXPECT_EQ(commands->undoListLength(), steps + 1);
  // The setting is in millimetres and the tapes are in page points.
  const double radius = scene.strokes->eraserSetting.eraserRadius.value() * pointsPerMillimetre;
  std::vector<Tape> pieces;
  for (const Tape& tape : storedTapes())
    if (tape.id != "tape-revealed") pieces.push_back(tape);
  ASSERT_EQ(pieces.size(), 2u);
  std::sort(pieces.begin(), pieces.end(), [](const Tape& a, const Tape& b) { return a.start.x() < b.start.x(); });
  // One of the samples falls on y = 700, the tape's centre line, so the widest cut is the full
  // radius to each side and not a shorter chord.
  EXPECT_NEAR(pieces[0].end.x(), 180 - radius, 1e-6);
  EXPECT_NEAR(pieces[1].start.x(), 180 + radius, 1e-6);
  // The pieces get new ids but keep the other properties of the tape they came from, and the outer
  // ends stay where they were.
  EXPECT_TRUE(pieces[0].isVisual && pieces[0].width == 7);
  EXPECT_NEAR(QLineF(pieces[1].end, QPointF(300, 700)).length(), 0, 1e-9);
  for (const double dpr : {1.0, 2.0}) {
    const QImage shot = shoot(QStringLiteral("tool_draw_tape_erased_dpr%1").arg(dpr), dpr);
    EXPECT_GT(tealShare(shot, {100, 700}), 0.05) << "dpr " << dpr;
    EXPECT_EQ(tealShare(shot, {180, 700}, 4), 0) << "dpr " << dpr;
  }

  ASSERT_TRUE(wait(commands->commandUndoAsync()));
  EXPECT_EQ(tapeIdsOf(storedTapes()), (QStringList{"tape-covered", "tape-revealed"}));
}

TEST_F(ToolDrawTest, AFingerTapWithTheEraserCoversATapeAndErasesNothing) {
  wait(scene.strokes->setCurrentToolAsync(DrawToolType::eraser));
  // Down and up at the same point with no move between them make a tap. With the eraser it flips
  // the tape to isVisual and must not cut it, so both ids remain.
  touch(DrawPhase::down, PointerKind::touch, {160, 750});
  touch(DrawPhase::up, PointerKind::touch, {160, 750});
  const auto revealed = [&] {
    for (const Tape& tape : storedTapes())
      if (tape.id == "tape-revealed") return tape.isVisual;
    return false;
  };
  EXPECT_TRUE(waitUntil(revealed, tk::test::kEventuallyDeadlineMs)) << "covered again";
  EXPECT_EQ(tapeIdsOf(storedTapes()), (QStringList{"tape-covered", "tape-revealed"}));
}

TEST_F(ToolDrawTest, AScribbleOverTypesetGlyphsDeletesThemInOneUndoStepAndLeavesNoStroke) {
  const auto glyphAt = [&](const QString& id, double x) {
    return BeautifiedHandwritingGlyph{.id = id, .studySetId = scene.studySet.id,
                                      .filePathName = pdf_view_scene::Scene::filePathName, .layerId = "layer",
                                      .pageNumber = 1, .positionType = EPositionType::pdfPage, .text = "a",
                                      .offsetX = x, .offsetY = 300, .width = 20, .height = 24, .radian = 0};
  };
  glyphs->glyphs[pdf_view_scene::Scene::filePathName] = {glyphAt("g1", 170), glyphAt("g2", 190), glyphAt("g3", 210),
                                                         glyphAt("away", 400)};
  const qsizetype steps = commands->undoListLength();
  // Three legs of 100 points, right, left and right, over the glyphs at 170, 190 and 210. The
  // glyph at 400 is far outside, so it shows that only glyphs under the scribble go.
  scribble({{150, 300}, {250, 300}, {150, 302}, {250, 304}});
  EXPECT_TRUE(pageCopy().empty()) << "the scribble leaves no stroke";
  ASSERT_TRUE(waitUntil([&] { return glyphs->idsOf(pdf_view_scene::Scene::filePathName).size() == 1; },
                        tk::test::kEventuallyDeadlineMs));
  EXPECT_EQ(glyphs->idsOf(pdf_view_scene::Scene::filePathName), QStringList{"away"});
  EXPECT_EQ(commands->undoListLength(), steps + 1);

  // This one does pass over the glyph at 400, but it has only two runs, so it fails the
  // three-phase test and is kept as ink.
  scribble({{380, 300}, {420, 300}, {380, 301}});
  EXPECT_EQ(pageCopy().size(), 1u) << "two sweeps are a stroke";
  wait(commands->waitForPendingCommandsAsync());
  EXPECT_EQ(glyphs->idsOf(pdf_view_scene::Scene::filePathName), QStringList{"away"});
  EXPECT_EQ(storedStrokes().size(), 1u);
}

// Without a glyph store a scribble cannot strike anything: it stays the
// stroke that was written, with no notice.
TEST_F(ToolDrawTest, WithoutAGlyphStoreAScribbleIsAStroke) {
  // The fixture's tool was made while the store was registered. The store is removed first and a
  // new tool made afterwards, so that this one never meets it.
  tk::Container::instance().remove<BeautifiedHandwritingController>(true);
  tool = std::make_shared<ToolDraw>();
  tool->showNotice = [this](QWidget*, const QString& message) { notices << message; };
  scene.tools->setNewTool(tool);
  scribble({{150, 300}, {250, 300}, {150, 302}, {250, 304}});
  EXPECT_EQ(pageCopy().size(), 1u);
  wait(commands->waitForPendingCommandsAsync());
  EXPECT_EQ(storedStrokes().size(), 1u);
  EXPECT_TRUE(notices.isEmpty());
}

TEST_F(ToolDrawTest, AFingerTapSelectsTheTextBoxUnderItAndATapBesideItLetsItGo) {
  wait(scene.strokes->setDrawModeAsync(DrawMode::finger));
  const auto tap = [&](QPointF at) {
    touch(DrawPhase::down, PointerKind::touch, at);
    touch(DrawPhase::up, PointerKind::touch, at);
  };
  tap({420, 300});
  ASSERT_TRUE(tool->selectedObject());
  EXPECT_EQ(tool->selectedObject()->textOrPictureInfo.id, "text-0");
  EXPECT_TRUE(pageCopy().empty()) << "a tap writes nothing";

  // Nothing lies under this point, so the tap clears the selection instead of leaving the old one
  // in place.
  tap({200, 200});
  EXPECT_FALSE(tool->selectedObject());
}

TEST_F(ToolDrawTest, AnEraserTapPicksTheCardContentUnderItBeforeTheTapeThere) {
  RegisteredFake<PdfCardController, FakeCardController> cards;
  const auto card = cards->addCard("card", {"extract"});
  // The fake reports this content wherever it is asked, so the point of the tap on the revealed
  // tape is also on a card, and the order in which the tool looks decides.
  cards->hitUnderEveryPoint = PdfCardController::ContentHit{card, card->contents.front()};
  wait(scene.strokes->setCurrentToolAsync(DrawToolType::eraser));
  touch(DrawPhase::down, PointerKind::touch, {160, 750});
  touch(DrawPhase::up, PointerKind::touch, {160, 750});
  EXPECT_EQ(cards->calls, QStringList{"select:extract"});
  wait(commands->waitForPendingCommandsAsync());
  // isVisual is still false: the card took the tap, so the tape was not flipped as it is when no
  // card is there.
  for (const Tape& tape : storedTapes())
    if (tape.id == "tape-revealed") EXPECT_FALSE(tape.isVisual) << "the tape keeps its cover";

  wait(scene.strokes->setCurrentToolAsync(DrawToolType::pen));
  touch(DrawPhase::down, PointerKind::touch, {300, 300});
  touch(DrawPhase::up, PointerKind::touch, {300, 300});
  // The fake would report a hit here too, so an unchanged call list shows that the pen does not
  // act on one.
  EXPECT_EQ(cards->calls, QStringList{"select:extract"}) << "the pen picks no card";
}

// The layer store is in the container before the tool that asks for it.
struct WithOneLayer {
  RegisteredFake<DocumentLayerController, OneLayerController> layers;
};

// Base classes are constructed in the order they are listed, so WithOneLayer registers the layer
// store before the fixture makes its tool, and removes it only after the fixture is gone. Swapping
// the two would break that.
class ToolDrawOnALayerTest : private WithOneLayer, public ToolDrawTest {
 protected:
  OneLayerController& layer() { return *layers; }
};

TEST_F(ToolDrawOnALayerTest, TheStrokesOfAHiddenLayerLeaveThePageUntilItShowsAgain) {
  sweep({80, 400}, {380, 400});
  ASSERT_TRUE(waitUntil([&] { return storedStrokes().size() == 1; }, tk::test::kEventuallyDeadlineMs));
  EXPECT_EQ(storedStrokes().front()->layerId, "layer");
  // Hidden first and shown second, so the last pass proves that the stroke was only kept off the
  // page and comes back without being drawn again.
  for (const bool shown : {false, true}) {
    layer().setVisible(shown);
    for (const double dpr : {1.0, 2.0}) {
      const QImage shot = shoot(QStringLiteral("tool_draw_layer_shown%1_dpr%2").arg(shown).arg(dpr), dpr);
      EXPECT_EQ(redShare(shot, {300, 400}) > 0.02, shown) << "shown " << shown << ", dpr " << dpr;
    }
  }
}

// Registers no command manager, so a finished gesture has nothing to store it and the tool has to
// take its preview back.
class ToolDrawWithoutStorageTest : public ToolDrawTest {
 protected:
  ToolDrawWithoutStorageTest() : ToolDrawTest(false) {}
};

TEST_F(ToolDrawWithoutStorageTest, AStrokeThatIsNotStoredLeavesThePageWithANotice) {
  sweep({80, 400}, {380, 400});
  // The stroke is withdrawn in the event loop and not within the release itself, so the loop has
  // to turn before the page is checked.
  QCoreApplication::processEvents();
  EXPECT_TRUE(pageCopy().empty());
  EXPECT_EQ(notices, QStringList{ToolDraw::strokeSaveFailedMessage});
}

TEST_F(ToolDrawWithoutStorageTest, AnEraseThatIsNotStoredPutsTheStrokesBackWithANotice) {
  std::vector<StrokePoint> line;
  for (int x = 0; x <= 300; x += 2) line.push_back({double(x), 0, 1});
  auto stroke = strokeAt("stored", 1, line);
  // Moves the helper's stroke into the scene's study set and document. With the offset its points
  // 0 to 300 land on x = 80 to 380 at y = 400, the line the other tests draw by hand.
  stroke->studySetId = scene.studySet.id;
  stroke->filePathName = pdf_view_scene::Scene::filePathName;
  stroke->offsetXOfPage = 80;
  stroke->offsetYOfPage = 400;
  // Stored through the controller directly, since no command can do it here. The tool's copy picks
  // it up without a gesture of its own.
  ASSERT_TRUE(wait(scene.strokes->addPathAsync(pdf_view_scene::Scene::filePathName, {stroke})));
  ASSERT_EQ(idsOf(pageCopy()), QStringList{"stored"});

  sweep({230, 370}, {230, 430}, true);
  QCoreApplication::processEvents();
  // The erase cut the stroke in the preview; the old id alone in the list shows that both pieces
  // were dropped and the stored stroke put back.
  EXPECT_EQ(idsOf(pageCopy()), QStringList{"stored"}) << "the page shows what is stored";
  EXPECT_EQ(notices, QStringList{ToolDraw::eraseSaveFailedMessage});
}

}  // namespace

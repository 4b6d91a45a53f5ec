/*
 * Checks the demo's stroke model: how raw pressure becomes stored pressure, how strokes are
 * copied, and how they are written as JSON. The expected numbers and strings are exact, so a
 * changed curve, key order or number format shows up here.
 */
#include "pages/draw_demo/drawing_path.h"
#include "pages/draw_demo/pressure_sensitivity_system.h"

#include <gtest/gtest.h>

namespace draw_demo {
namespace {

TEST(PressureSensitivitySystemTest, RawPressuresMapOntoTheFloorAndUpToOne) {
  const PressureSensitivitySystem curve(0.7);
  struct Case {
    double raw;
    double stored;
  };
  // The expected values lie on a straight line from the floor at 0 to 1 at 0.8, and are held at
  // both ends. For 0.4, halfway, that is 0.0646727 + 0.9353273 / 2 = 0.5323364.
  for (const Case& c : {Case{0, 0.0646727}, Case{0.4, 0.5323364}, Case{0.8, 1}, Case{1.0, 1}, Case{-0.3, 0.0646727}}) {
    EXPECT_NEAR(curve.processPressure(c.raw), c.stored, 1e-6) << "raw " << c.raw;
  }
}

TEST(PressureSensitivitySystemTest, SensitivityIsClampedIntoZeroToOne) {
  // 3 counts as 1 and -1 as 0. The floors fit 0.02 raised to the sensitivity: 0.02 at 1, about
  // 0.0647 at 0.7, and 1 at 0, where pressure no longer matters.
  EXPECT_NEAR(PressureSensitivitySystem(3).processPressure(0), 0.02, 1e-12);
  EXPECT_DOUBLE_EQ(PressureSensitivitySystem(-1).processPressure(0), 1);
}

// Each call draws a new id, so two such strokes differ in id even though their points are equal.
DrawingPath twoPointStroke() {
  return {DrawingPath::newId(), EBrushType::pen, 0xFF112233, 5, 200, {{{1, 2}, 0.5}, {{3, 4}, 0.25}}};
}

TEST(DrawingPathTest, ADeepCopyKeepsTheIdAndSharesNoPoint) {
  DrawingPath source = twoPointStroke();
  const auto copy = source.copyWith();
  copy->points[0].offset = QPointF(100, 100);
  EXPECT_EQ(source.points[0].offset, QPointF(1, 2));
  EXPECT_EQ(copy->id, source.id);
  EXPECT_EQ(source.id.size(), 36);

  const DrawingPathList list{std::make_shared<DrawingPath>(source), std::make_shared<DrawingPath>(twoPointStroke())};
  const DrawingPathList copies = deepCopy(list);
  ASSERT_EQ(copies.size(), 2u);
  // Compares the pointers: the copied list holds new strokes, while the ids stay the same.
  EXPECT_NE(copies[0], list[0]);
  EXPECT_EQ(copies[1]->id, list[1]->id);
}

TEST(DrawingPathTest, MapFormHasItsKeysInOrderAndNoId) {
  DrawingPoint moved = DrawingPoint{{1, 2}, 0.5} + QPointF(10, 20);
  EXPECT_EQ(tk::json::dump(moved.toJson()), QStringLiteral(R"({"x":11.0,"y":22.0,"pressure":0.5})"));
  const DrawingPath stroke = twoPointStroke();
  // The colour is written as an unsigned decimal, 0xFF112233 being 4279312947, and whole
  // coordinates keep their ".0".
  EXPECT_EQ(tk::json::dump(stroke.toJson()),
            QStringLiteral(R"({"brushType":0,"color":4279312947,"baseStrokeWidth":5.0,"opacity":200,"points":[)"
            R"({"x":1.0,"y":2.0,"pressure":0.5},{"x":3.0,"y":4.0,"pressure":0.25}]})"));
  DrawingPath empty = stroke;
  empty.points.clear();
  // A stroke without points writes an empty array, not null.
  EXPECT_EQ(empty.toJson()["points"], tk::Json::array());
  EXPECT_EQ(empty.toJson()["brushType"], 0);
}

}  // namespace
}  // namespace draw_demo

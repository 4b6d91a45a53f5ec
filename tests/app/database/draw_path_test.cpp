/*
 * These tests pin how a stroke travels between its object and its database row: `toMap` writes it,
 * `fromMap` reads, repairs or refuses it, and `fromStoredRow` turns an unreadable row into null.
 * The second subject is the point list, which copies share by pointer. Both the cached JSON text
 * and the knowledge of what the row holds are tied to one list object, so replacing the list drops
 * the text while an edit of another field keeps it. The asynchronous encoding fills that text, and
 * `markPointsPersisted` ends its use once the row has it.
 */
#include "database/models/draw_path.h"

#include "folira/drawpath/draw_point_text.h"
#include "folira/drawpath/fountain_stroke_geometry.h"
#include "support/captured_messages.h"
#include "support/run_task.h"
#include "base/format_error.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using tk::test::run;

// The default points span 3 by 4, in agreement with the width and height set below. A test that
// passes other points still gets that size, so no size repair starts when the row is read back.
DrawPath stroke(std::vector<StrokePoint> points = {{0, 0, 0.5}, {3, 4, 0.7}}) {
  return DrawPath({.id = "p",
                   .studySetId = "s",
                   .filePathName = "a.pdf",
                   .layerId = "l",
                   .pageNumber = 1,
                   .brushType = EBrushType::ballPoitPen,
                   .pathType = EPathType::path,
                   .color = 0xFF102030,
                   .baseStrokeWidth = 0.5,
                   .opacity = 200,
                   .points = StrokePointList::make(std::move(points)),
                   .positionType = EPositionType::pdfPage,
                   .offsetXOfPage = 10,
                   .offsetYOfPage = 20,
                   .width = 3,
                   .height = 4,
                   .creationTime = QDateTime::fromMSecsSinceEpoch(1000),
                   .lastUpdateTime = QDateTime::fromMSecsSinceEpoch(2000)});
}

TEST(DrawPath, TheMapFormHasItsKeysInOrderAndAlwaysUnitVersionOne) {
  const tk::Json map = stroke().toMap();
  std::vector<std::string> keys;
  for (const auto& [key, value] : map.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"strokeAlgorithmVersion", "traceCalmness", "id", "studySetId",
                                            "filePathName", "layerId", "pageNumber", "brushType", "pathType", "color",
                                            "baseStrokeWidth", "unitVersion", "coordinateUnitVersion", "opacity",
                                            "points", "positionType", "offsetXOfPage", "offsetYOfPage", "width",
                                            "height", "creationTime", "lastUpdateTime"}));
  EXPECT_EQ(map["unitVersion"], 1);
  EXPECT_EQ(map["brushType"], 3);
  // The value must stay positive: 0xFF102030 is 4279246896, which a signed 32-bit number would
  // turn into -15720400.
  EXPECT_EQ(map["color"], 0xFF102030LL);
  // The points are one JSON string inside the row, not a nested array, and whole coordinates keep
  // their ".0".
  EXPECT_EQ(map["points"], R"([{"x":0.0,"y":0.0,"pressure":0.5},{"x":3.0,"y":4.0,"pressure":0.7}])");
  EXPECT_FALSE(stroke().toMap(false).contains("points"));
  EXPECT_EQ(DrawPath::fromMap(map).toMap(), map);
}

TEST(DrawPath, RowsOfOldWidthUnitsAreRefused) {
  // The null value stands for a row that lacks the key altogether, which must be refused just like
  // an explicit 0.
  for (const tk::Json& version : {tk::Json(0), tk::Json()}) {
    tk::Json row = stroke().toMap();
    if (version.is_null()) {
      row.erase("unitVersion");
    } else {
      row["unitVersion"] = version;
    }
    try {
      DrawPath::fromMap(row);
      // Reached only if `fromMap` returned, so a silent acceptance fails the test instead of
      // passing unnoticed.
      ADD_FAILURE() << "accepted " << version.dump();
    } catch (const FormatError& error) {
      EXPECT_EQ(error.message(), QStringLiteral("笔迹 p 的尺寸单位尚未迁移，拒绝按错误宽度加载"));
    }
  }
}

// A real column may come back as an integer and an enum as text, such as "2" for the position
// type. Columns that an older row lacks get fixed values instead of an error.
TEST(DrawPath, ReadingTakesAnyNumberForRealsAndDefaultsTheNewerColumns) {
  tk::Json row = stroke().toMap();
  row["offsetXOfPage"] = 100;
  row["width"] = 3;
  row["baseStrokeWidth"] = 1;
  row["positionType"] = "2";
  row.erase("traceCalmness");
  row.erase("strokeAlgorithmVersion");
  row.erase("coordinateUnitVersion");
  const DrawPath read = DrawPath::fromMap(row);
  EXPECT_EQ(read.offsetXOfPage, 100.0);
  EXPECT_EQ(read.baseStrokeWidth, 1.0);
  EXPECT_EQ(read.positionType, EPositionType::canvas);
  EXPECT_EQ(read.traceCalmness, 0.3);
  EXPECT_EQ(read.strokeAlgorithmVersion, 0);
  EXPECT_EQ(read.coordinateUnitVersion, 0);

  row["brushType"] = 4;
  EXPECT_THROW(DrawPath::fromMap(row), std::out_of_range);
  // The brush type is made valid again so that the next exception can only come from the layer id,
  // which has to be a string.
  row["brushType"] = 0;
  row["layerId"] = 5;
  EXPECT_THROW(DrawPath::fromMap(row), tk::JsonError);
}

// With no size stored, the bounds of the points decide. They run from (10, 20) to (30, 25), so the
// size becomes 20 by 5, the offset moves from (5, 5) to (15, 25), and the points shift by (-10,
// -20). The stroke stays in place on the page: its last x was 5 + 30 and is now 15 + 20.
TEST(DrawPath, AStrokeWithoutSizeIsRepairedFromItsPoints) {
  tk::Json row = stroke().toMap();
  row["width"] = 0.0;
  row["height"] = 0.0;
  row["offsetXOfPage"] = 5.0;
  row["offsetYOfPage"] = 5.0;
  row["points"] = R"([{"x":10,"y":20,"pressure":0.5},{"x":30,"y":25,"pressure":0.6}])";
  const DrawPath repaired = DrawPath::fromMap(row);
  EXPECT_EQ(repaired.width, 20);
  EXPECT_EQ(repaired.height, 5);
  EXPECT_EQ(repaired.offsetXOfPage, 15);
  EXPECT_EQ(repaired.offsetYOfPage, 25);
  EXPECT_EQ(repaired.pointList()->points(), (std::vector<StrokePoint>{{0, 0, 0.5}, {20, 5, 0.6}}));
  // The row still holds the points before the move.
  EXPECT_FALSE(repaired.rowHoldsPoints(*repaired.pointList()));

  // Points that all coincide have no extent, so there is no size to recover and the offset stays 5
  // instead of moving to 9. These points also lack a pressure, which reading tolerates.
  for (const char* points : {R"([{"x":4,"y":4},{"x":4,"y":4}])", R"([{"x":4,"y":4}])"}) {
    row["points"] = points;
    const DrawPath kept = DrawPath::fromMap(row);
    EXPECT_EQ(kept.offsetXOfPage, 5) << points;
    EXPECT_EQ(kept.width, 0) << points;
    // The stored points are not written anew.
    EXPECT_TRUE(kept.rowHoldsPoints(*kept.pointList())) << points;
  }
}

TEST(DrawPath, AnEncodingServesOnlyItsOwnPointList) {
  const auto read = std::make_shared<DrawPath>(DrawPath::fromMap(stroke().toMap()));
  // Reading a row does not produce the text; only the explicit encoding step does.
  EXPECT_FALSE(read->hasValidPointEncoding());
  run(DrawPath::preparePointEncodingAsync({read}));
  EXPECT_TRUE(read->hasValidPointEncoding());
  // Moving a stroke leaves its list alone, so the copy can go on using the text already made.
  EXPECT_TRUE(read->copyWith({.offsetXOfPage = 50.0}).hasValidPointEncoding());

  const DrawPath reshaped = read->copyWith({.points = StrokePointList::make({{9, 1, 1}, {NAN, 2, 1}})});
  EXPECT_FALSE(reshaped.hasValidPointEncoding());
  // Without a valid cached text the call still answers, from the current list. JSON has no NaN, so
  // that coordinate is written as null.
  EXPECT_EQ(reshaped.encodedPointsUtf8(), R"([{"x":9.0,"y":1.0,"pressure":1.0},{"x":null,"y":2.0,"pressure":1.0}])");
  EXPECT_EQ(read->copyWith().toMap(), read->toMap());
}

TEST(DrawPath, CopiesKnowWhichPointsTheRowHolds) {
  auto read = std::make_shared<DrawPath>(DrawPath::fromMap(stroke().toMap()));
  const auto stored = read->pointList();
  EXPECT_TRUE(read->rowHoldsPoints(*stored));
  const DrawPath moved = read->copyWith({.offsetXOfPage = 50.0});
  EXPECT_TRUE(moved.rowHoldsPoints(*moved.pointList()));
  const DrawPath reshaped = read->copyWith({.points = StrokePointList::make({{1, 1, 1}})});
  EXPECT_FALSE(reshaped.rowHoldsPoints(*reshaped.pointList()));
  // The copy remembers the list its row was read with, even though it now draws another. That
  // stays so until the new list is marked as persisted.
  EXPECT_TRUE(reshaped.rowHoldsPoints(*stored));
  // Equal points in another list are another list.
  EXPECT_FALSE(read->rowHoldsPoints(*StrokePointList::make(stored->points())));

  auto written = std::make_shared<DrawPath>(reshaped);
  run(DrawPath::preparePointEncodingAsync({written}));
  written->markPointsPersisted(*written->pointList());
  EXPECT_TRUE(written->rowHoldsPoints(*written->pointList()));
  // The text is not kept once the row holds it.
  EXPECT_FALSE(written->hasValidPointEncoding());
}

TEST(DrawPath, AStoredRowThatCannotBeReadIsSkippedAndLogged) {
  tk::Json row = stroke().toMap();
  // Nested deeper than a recursive writer of the value could go.
  row["points"] = std::string(110000, '[') + std::string(110000, ']');
  tk::test::CapturedMessages messages;
  // An unreadable row yields null and a log line naming the stroke, so one bad row does not stop
  // the loading of the others.
  EXPECT_EQ(DrawPath::fromStoredRow(row), nullptr);
  EXPECT_TRUE(messages.contains(QStringLiteral("跳过无法读取的笔迹 p"))) << messages.lines.join('\n').toStdString();

  // In turn: a coordinate that is an array, an element that is no object, text cut short, and
  // valid JSON that is not a list.
  for (const char* points : {R"([{"x":[[[]]]}])", R"([1])", "{", R"("text")"}) {
    row["points"] = points;
    EXPECT_EQ(DrawPath::fromStoredRow(row), nullptr) << points;
  }
  // Good points are put back so that each failure below is due to the one field replaced in the
  // copy.
  row["points"] = stroke().toMap()["points"];
  for (const char* field : {"color", "layerId", "unitVersion"}) {
    tk::Json hostile = row;
    hostile[field] = tk::Json::parse(std::string(110000, '[') + std::string(110000, ']'));
    EXPECT_EQ(DrawPath::fromStoredRow(hostile), nullptr) << field;
  }
  ASSERT_NE(DrawPath::fromStoredRow(row), nullptr);
  EXPECT_EQ(DrawPath::fromStoredRow(row)->pointList()->size(), 2u);
  // An unmigrated width unit is not treated as a damaged row: the error passes through to the
  // caller, so such a stroke cannot vanish with a mere log line.
  row["unitVersion"] = 0;
  EXPECT_THROW(DrawPath::fromStoredRow(row), FormatError);
}

// A longer wave begins with exactly the points of a shorter one, so `wave(41)` is `wave(40)` with
// one point appended.
std::vector<StrokePoint> wave(int count) {
  std::vector<StrokePoint> points;
  for (int i = 0; i < count; ++i) points.push_back({i * 0.3, 4 * std::sin(i * 0.07), 0.7});
  return points;
}

// The key and the list both come from the stroke itself, so copies that differ in either can be
// compared by the meshes they end up with.
VertexMeshList finalMeshes(const DrawPath& path) {
  return FountainStrokeGeometry::buildVertices(path.strokeKey(), *path.pointList(), path.traceCalmness, 1, 1,
                                               {.opaque = true});
}

TEST(DrawPath, OnePointListServesTheSamePointsAndCarriesFinishedFountainGeometry) {
  DrawPath original = stroke(wave(40));
  original.strokeAlgorithmVersion = 1;
  // The key joins the id and the last update time in milliseconds, so a later update time changes
  // it even when the points do not.
  EXPECT_EQ(original.strokeKey(), "p:2000");
  const auto list = original.pointList();
  EXPECT_EQ(original.pointList(), list);
  const VertexMeshList meshes = finalMeshes(original);

  EXPECT_EQ(original.copyWith({.visable = false}).pointList(), list);
  // Here both the key, now "p:4000", and the list object are new while the coordinates are equal;
  // the meshes must still come out the same.
  const DrawPath equalPoints =
      original.copyWith({.points = StrokePointList::make(original.pointList()->points()),
                         .lastUpdateTime = QDateTime::fromMSecsSinceEpoch(4000)});
  EXPECT_NE(equalPoints.pointList(), list);
  EXPECT_EQ(finalMeshes(equalPoints), meshes);
  // Only the key changes here, to "p:3000"; the list is still the shared one.
  const DrawPath touched = original.copyWith({.lastUpdateTime = QDateTime::fromMSecsSinceEpoch(3000)});
  EXPECT_EQ(touched.pointList(), list);
  EXPECT_EQ(finalMeshes(touched), meshes);

  const DrawPath reshaped = original.copyWith({.points = StrokePointList::make(wave(41))});
  EXPECT_NE(reshaped.pointList(), list);
  EXPECT_NE(finalMeshes(reshaped), meshes);
  EXPECT_EQ(original.copyWith({.points = list}).pointList(), list);
}

TEST(DrawPath, BackgroundEncodingIsAdoptedOnlyForAnUnchangedPointList) {
  DrawPathList strokes;
  for (int i = 0; i < 3; ++i) strokes.push_back(std::make_shared<DrawPath>(stroke({{double(i), 1, 0.5}, {2, 2, 0.5}})));
  auto first = DrawPath::preparePointEncodingAsync(strokes);
  // Joins the job already under way instead of starting one of its own.
  auto second = DrawPath::preparePointEncodingAsync(strokes);
  *strokes[2] = strokes[2]->copyWith({.points = StrokePointList::make({{42, 1, 0.5}, {2, 2, 0.5}})});
  // The third stroke got a new list after both calls were made, so a text encoded from its former
  // points, which began at x = 2, must not be adopted.
  run(std::move(first));
  run(std::move(second));
  EXPECT_TRUE(strokes[0]->hasValidPointEncoding());
  EXPECT_TRUE(strokes[1]->hasValidPointEncoding());
  EXPECT_FALSE(strokes[2]->hasValidPointEncoding());
  // Writing the row has to use the current points: the decoded x is 42, not the former 2.
  EXPECT_EQ(DrawPointText::decode(strokes[2]->toMap()["points"].get<std::string>())[0].x, 42);
  EXPECT_EQ(strokes[0]->encodedPointsUtf8(), QByteArray::fromStdString(DrawPointText::encode(*strokes[0]->pointList())));

  // Copies that share a list are encoded once, and share the text.
  const auto copy = std::make_shared<DrawPath>(strokes[2]->copyWith({.offsetXOfPage = 1.0}));
  run(DrawPath::preparePointEncodingAsync({strokes[2], copy}));
  EXPECT_TRUE(copy->hasValidPointEncoding());
  // Comparing `const char*` values compares addresses, so this holds only if both strokes share
  // one buffer; equal text in two buffers would fail.
  EXPECT_EQ(copy->encodedPointsUtf8().constData(), strokes[2]->encodedPointsUtf8().constData());
}

TEST(DrawPath, EachStrokeOfALargeBatchAdoptsTheTextOfItsOwnPoints) {
  DrawPathList strokes;
  for (int i = 0; i < 200; ++i) {
    // Every stroke gets different points, for example (4, 1) and (2, -4) for i = 4, so a text
    // handed to the wrong stroke shows up below.
    strokes.push_back(std::make_shared<DrawPath>(stroke({{double(i), 0.25 * i, 0.5}, {2, double(-i), 0.75}})));
  }
  run(DrawPath::preparePointEncodingAsync(strokes));
  for (const auto& drawn : strokes) {
    ASSERT_TRUE(drawn->hasValidPointEncoding());
    EXPECT_EQ(drawn->encodedPointsUtf8(), QByteArray::fromStdString(DrawPointText::encode(*drawn->pointList())));
  }
}

}  // namespace

// A local time would make every paint of the stroke consult the time-zone
// files; each way a stroke is made keeps the same instants in UTC.
TEST(DrawPath, StrokesAndTheirCopiesKeepTheirTimesInUtc) {
  const QDateTime local = QDateTime::fromMSecsSinceEpoch(5000, Qt::LocalTime);
  // `stroke()` passes local times as well, since that is what `fromMSecsSinceEpoch` gives by
  // default, so a plain copy also has something to convert.
  const DrawPath original = stroke(wave(4));
  const DrawPath copies[] = {original.copyWith({.creationTime = local, .lastUpdateTime = local}),
                             original.copyWith(), DrawPath::fromMap(original.toMap())};
  for (const DrawPath& copy : copies) {
    EXPECT_EQ(copy.creationTime.timeSpec(), Qt::UTC);
    EXPECT_EQ(copy.lastUpdateTime.timeSpec(), Qt::UTC);
  }
  // Only the time specification changes, not the instant, and the key built from the milliseconds
  // is therefore the same in any time zone.
  EXPECT_EQ(copies[0].lastUpdateTime.toMSecsSinceEpoch(), 5000);
  EXPECT_EQ(copies[0].strokeKey(), "p:5000");
  EXPECT_EQ(copies[1].lastUpdateTime, original.lastUpdateTime);
}

/*
 * Saves and restores finished stroke meshes through the on-disk cache and checks both directions.
 * On the way out, a document's strokes are registered under a key, then a painted or hand-made
 * mesh is captured, and the file turns up after a short delay while the event loop runs. On the
 * way back, attaching a key to strokes reads its file, and the log and the need to build show what
 * was restored. Helpers build such a file layer by layer, from outline to row, chunk and payload,
 * so that a test can spoil just one layer. The tests share one process-wide cache and one
 * directory, and random keys keep them apart.
 */
#include "utils/stroke_mesh_disk_cache.h"

#include "support/captured_messages.h"
#include "support/fountain_painting.h"
#include "support/run_task.h"
#include "toolkit/channel/standard_message_codec.h"
#include "utils/draw_path_info_of.h"
#include "utils/stroke_document_cache.h"

#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <QTimer>
#include <QUuid>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>

namespace {

using tk::test::fountainStroke;
using tk::test::paintFountainStroke;
using tk::test::paintsWithoutBuilding;
using tk::test::run;
using Geometry = FountainStrokeGeometry;

// Kept short so that saves come quickly; the eviction test also sets its own timer by it.
constexpr auto kShortDelay = std::chrono::milliseconds(10);

// Besides the stroke key, the width, scale and calmness go into the signature, so a row made with
// it is matched only by a stroke that agrees in all of these.
QString signatureOf(const DrawPath& stroke) {
  const DrawPathInfo info = drawPathInfoOf(stroke);
  return Geometry::verticesKey(Geometry::geometryKey(stroke.strokeKey(), info.width(), info.scale(), info.traceCalmness()),
                               true);
}

// A new key on each call, so that no test meets a file or a registered document left by another.
QString freshMeshKey() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

QString meshFile(const QString& key) { return run(StrokeDocumentCache::directoryAsync()) + "/" + key + ".mesh.bin"; }

// A file that can't be opened gives no rows. The largest budget is passed so that even the 18 MB
// mesh of the 3000-stroke test can be read back.
std::vector<tk::ChannelValue> savedRows(const QString& key) {
  QFile file(meshFile(key));
  if (!file.open(QIODevice::ReadOnly)) return {};
  return StrokeMeshDiskCache::_decode(file.readAll(), key, StrokeMeshDiskCache::maximumBudget);
}

QString idOf(const tk::ChannelValue& meshRow) { return meshRow.value("id").get<QString>(); }

// An outline as the file holds it: [floats, 16-bit steps as little-endian
// bytes, contour ends].
tk::ChannelValue outlineOf(std::vector<float> points, std::vector<qint32> ends, QByteArray steps = {}) {
  // The steps go before the ends here, the reverse of the parameters, where they come last so that
  // they can be left out.
  return tk::ChannelList{std::move(points), std::move(steps), std::move(ends)};
}

// The row carries the id and signature of the stroke as it is now, so it would restore for that
// stroke unless the outline passed in is invalid.
tk::ChannelMap meshRow(const DrawPath& stroke, tk::ChannelValue outline) {
  return tk::ChannelMap{{"id", stroke.id},
                        {"signature", signatureOf(stroke)},
                        {"outlines", tk::ChannelList{std::move(outline)}},
                        {"bounds", std::vector<double>{0, 0, 1, 1}}};
}

tk::ChannelMap meshRow(const DrawPath& stroke, std::vector<float> points, std::vector<qint32> ends) {
  return meshRow(stroke, outlineOf(std::move(points), std::move(ends)));
}

// A failed assertion leaves only this function, not the test that called it. The file is closed on
// return, so its bytes are written out before the caller attaches the key.
void writeMeshPayload(const QString& key, const tk::ChannelValue& payload) {
  QFile file(meshFile(key));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(StrokeDocumentCache::compress(tk::StandardMessageCodec().encodeMessage(payload)));
}

// The rows in chunks of rowsPerChunk, all in one without it.
tk::ChannelList chunksOf(const tk::ChannelList& rows, std::size_t rowsPerChunk = 0) {
  if (rowsPerChunk == 0) rowsPerChunk = std::max<std::size_t>(rows.size(), 1);
  tk::ChannelList chunks;
  // Each chunk is a message encoded on its own inside the payload. Three rows at two a chunk give
  // rows 0 and 1, then row 2 alone, since the end is cut to the number of rows. Without rows there
  // are no chunks.
  for (std::size_t first = 0; first < rows.size(); first += rowsPerChunk) {
    const auto end = rows.begin() + std::ptrdiff_t(std::min(rows.size(), first + rowsPerChunk));
    chunks.push_back(tk::StandardMessageCodec().encodeMessage(tk::ChannelList(rows.begin() + std::ptrdiff_t(first), end)));
  }
  return chunks;
}

void writeMeshFile(const QString& key, const tk::ChannelList& rows, std::size_t rowsPerChunk = 0) {
  // 4 is the format version that restores; the tests below show 1, 2 and 3 being turned down.
  writeMeshPayload(key, tk::ChannelList{4, key, chunksOf(rows, rowsPerChunk)});
}

// Three points as x, y pairs: (0,0), (1,0) and (0,1). Contour ends count points, not numbers, so
// its one contour ends at 3.
const std::vector<float> kTriangle{0, 0, 1, 0, 0, 1};

// A mesh whose outline holds floats numbers.
void capture(const DrawPath& stroke, const QString& signature, std::size_t floats) {
  // Hands the mesh straight to the capture hook, without painting, so the signature can be any
  // text. A float takes four bytes, so 2'500'000 of them are 10 MB. The count has to be even, as
  // the single contour ends at floats / 2 points.
  std::vector<float> points(floats);
  for (std::size_t i = 0; i < floats; ++i) points[i] = float(i % 9973) * 0.37f;
  const auto mesh = std::make_shared<VertexMesh>(OutlineContours(std::move(points), {quint32(floats / 2)}));
  Geometry::completedMeshCapture(*stroke.pointList(), signature,
                                 std::make_shared<std::vector<VertexMeshPtr>>(std::vector<VertexMeshPtr>{mesh}),
                                 QRectF(0, 0, 1, 1));
}

class StrokeMeshDiskCacheTest : public testing::Test {
 protected:
  // The delay is static state of the cache, so setting it once before the first test serves them
  // all.
  static void SetUpTestSuite() { StrokeMeshDiskCache::setSaveDelay(kShortDelay); }
};

// Both strokes are painted, but only "pen" gets a row; "segments", made with 0 as its last
// argument, must not appear in the file.
TEST_F(StrokeMeshDiskCacheTest, CapturedMeshesComeBackWithoutBuilding) {
  const QString key = freshMeshKey();
  const auto pen = fountainStroke("pen");
  const auto segments = fountainStroke("segments", 5000, 0);
  StrokeMeshDiskCache::registerDocument(key, {pen, segments});
  const auto built = paintFountainStroke(*pen);
  paintFountainStroke(*segments);
  // Waiting this way keeps the event loop running, which the save timer needs in order to fire; a
  // plain sleep would hold the save back.
  ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(meshFile(key)); }));
  const auto rows = savedRows(key);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(idOf(rows[0]), "pen");

  // A second stroke object made the same way, so it has the id and signature of the saved row.
  const auto reopened = fountainStroke("pen");
  tk::test::CapturedMessages messages;
  run(StrokeMeshDiskCache::attachAsync(key, {reopened}));
  EXPECT_TRUE(messages.contains("[StrokeMeshCache] restored=1 bytes="));
  EXPECT_TRUE(paintsWithoutBuilding(*reopened));
  const auto restored = paintFountainStroke(*reopened);
  ASSERT_EQ(restored->size(), built->size());
  for (std::size_t i = 0; i < built->size(); ++i) {
    // Without this check, two empty outlines would compare equal and the next line would prove
    // nothing.
    EXPECT_FALSE(built->at(i)->outline().ends().empty());
    EXPECT_EQ(restored->at(i)->outline(), built->at(i)->outline());
  }
}

TEST_F(StrokeMeshDiskCacheTest, MeshesOfAnOlderVersionAreSkippedSilently) {
  const QString key = freshMeshKey();
  const auto old = fountainStroke("pen", 5000);
  // The row has the id of the edited stroke but the signature of the old one. It is therefore
  // passed over as out of date, and the log must not report an invalid format.
  writeMeshFile(key, {meshRow(*old, kTriangle, {3})});
  const auto edited = fountainStroke("pen", 6000);
  tk::test::CapturedMessages messages;
  run(StrokeMeshDiskCache::attachAsync(key, {edited}));
  EXPECT_TRUE(messages.contains("[StrokeMeshCache] restored=0 bytes="));
  EXPECT_FALSE(messages.contains("将按原公式生成"));
  EXPECT_FALSE(paintsWithoutBuilding(*edited));
}

TEST_F(StrokeMeshDiskCacheTest, FilesNotWrittenForTheKeyRestoreNothing) {
  struct Case {
    const char* name;
    // Receives the key the file is stored under and a row that would restore by itself, so the
    // payload's only departure is the one its case is named for.
    std::function<tk::ChannelValue(const QString& key, const tk::ChannelMap& meshRow)> payload;
    const char* logPart;
  };
  const Case cases[] = {
      {"the format before keys", [](const QString&, const tk::ChannelMap& meshRow) { return tk::ChannelList{1, tk::ChannelList{meshRow}}; },
       "网格缓存版本错误"},
      {"the format of triangles",
       [](const QString& key, const tk::ChannelMap& meshRow) { return tk::ChannelList{2, key, tk::ChannelList{meshRow}}; },
       "网格缓存版本错误"},
      {"the format of float outlines",
       [](const QString& key, const tk::ChannelMap& meshRow) {
         // Wrapped as a value so that its fields can be read by name. The outline is rebuilt as a
         // pair of points and ends, without the steps that version 4 keeps between them.
         const tk::ChannelValue row(meshRow);
         return tk::ChannelList{3, key, tk::ChannelList{tk::ChannelMap{
                                            {"id", row.value("id")},
                                            {"signature", row.value("signature")},
                                            {"outlines", tk::ChannelList{tk::ChannelList{kTriangle, std::vector<qint32>{3}}}},
                                            {"bounds", row.value("bounds")}}}};
       },
       "网格缓存版本错误"},
      {"another document's entry",
       [](const QString&, const tk::ChannelMap& meshRow) {
         // Well formed throughout, but the key inside differs from the one in the file name, so
         // the cache has to compare the two.
         return tk::ChannelList{4, freshMeshKey(), chunksOf(tk::ChannelList{meshRow})};
       },
       "网格缓存不属于此文档版本"},
      {"rows in place of a chunk",
       [](const QString& key, const tk::ChannelMap& meshRow) { return tk::ChannelList{4, key, tk::ChannelList{meshRow}}; },
       "字段类型无效"},
      // A few kilobytes of file that would be tens of megabytes of values.
      {"far more values than bytes",
       [](const QString& key, const tk::ChannelMap&) { return tk::ChannelList{4, key, tk::ChannelList(2'000'000)}; },
       "格式无效"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto pen = fountainStroke(QString::fromUtf8(c.name));
    const QString key = freshMeshKey();
    writeMeshPayload(key, c.payload(key, meshRow(*pen, kTriangle, {3})));
    tk::test::CapturedMessages messages;
    run(StrokeMeshDiskCache::attachAsync(key, {pen}));
    // The logged reason shows that the file was turned down at the intended check and not at some
    // other one.
    EXPECT_TRUE(messages.contains(QString::fromUtf8(c.logPart))) << messages.lines.join('\n').toStdString();
    EXPECT_FALSE(paintsWithoutBuilding(*pen));
  }
}

// Reading /dev/zero never ends, and opening a pipe without a writer blocks, so a restore that
// simply opened and read the path would hang here instead of reporting a failed read.
TEST_F(StrokeMeshDiskCacheTest, ALinkOrAPipeInPlaceOfTheFileIsAFailedRead) {
  const auto pen = fountainStroke("pen");
  const QString linked = freshMeshKey();
  ASSERT_TRUE(QFile::link("/dev/zero", meshFile(linked)));
  const QString piped = freshMeshKey();
  ASSERT_EQ(mkfifo(QFile::encodeName(meshFile(piped)).constData(), 0600), 0);
  for (const QString& key : {linked, piped}) {
    tk::test::CapturedMessages messages;
    run(StrokeMeshDiskCache::attachAsync(key, {pen}));
    EXPECT_TRUE(messages.contains("[StrokeMeshCache] 读取失败")) << messages.lines.join('\n').toStdString();
    // Removes the link or the pipe itself, not what the link points to.
    QFile::remove(meshFile(key));
  }
}

// Steps as the file holds them: 16 bits each, little-endian.
QByteArray stepBytes(const std::vector<qint16>& steps) {
  QByteArray bytes;
  // The low byte goes first: 1 becomes 01 00, and -32768 becomes 00 80.
  for (const qint16 step : steps) bytes.append(char(step & 0xFF)).append(char((step >> 8) & 0xFF));
  return bytes;
}

// Whether the rows share a chunk or each has one of its own, which workers
// read side by side.
TEST_F(StrokeMeshDiskCacheTest, AnInvalidOutlineEndsTheRestoreAtItsRow) {
  struct Case {
    const char* name;
    tk::ChannelValue outline;
  };
  constexpr qint16 kLongStep = -32768;
  // The triangle has three points: an end of 4 runs past them, and an end of 2 leaves the third in
  // no contour. Steps come two to a point, so three of them stop halfway through the second, and
  // two make a single point, short of an end of 2. The appended byte is half of a 16-bit step.
  const Case cases[] = {
      {"a contour end beyond the points", outlineOf(kTriangle, {4})},
      {"a negative contour end", outlineOf(kTriangle, {-1, 3})},
      {"points after the last contour", outlineOf(kTriangle, {2})},
      {"steps halfway through a point", outlineOf({}, {1}, stepBytes({1, 2, 3}))},
      {"a long step cut short", outlineOf({}, {1}, stepBytes({1, kLongStep, 0}))},
      {"half a step", outlineOf({}, {1}, stepBytes({1, 2}).append('\1'))},
      {"a contour end beyond the steps", outlineOf({}, {2}, stepBytes({1, 2}))},
  };
  // 0 puts the three rows into one chunk, 1 gives each row its own.
  for (const std::size_t rowsPerChunk : {0, 1}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(QStringLiteral("%1, %2 rows a chunk").arg(c.name).arg(rowsPerChunk).toStdString());
      const QString key = freshMeshKey();
      const QString name = QString::fromUtf8(c.name);
      const auto before = fountainStroke(name + "/before"), bad = fountainStroke(name + "/bad"),
                 after = fountainStroke(name + "/after");
      writeMeshFile(key, {meshRow(*before, kTriangle, {3}), meshRow(*bad, c.outline), meshRow(*after, kTriangle, {3})},
                    rowsPerChunk);
      tk::test::CapturedMessages messages;
      run(StrokeMeshDiskCache::attachAsync(key, {before, bad, after}));
      EXPECT_TRUE(messages.contains("[StrokeMeshCache] 格式无效，将按原公式生成：网格缓存轮廓无效"))
          << messages.lines.join('\n').toStdString();
      // The row ahead of the bad one stays restored: the stroke paints the triangle from the file,
      // not an outline built from its own points.
      EXPECT_EQ(paintFountainStroke(*before)->front()->outline().points(), kTriangle);
      EXPECT_FALSE(paintsWithoutBuilding(*bad));
      // This row is valid, yet it is not restored, even when it sits in a chunk of its own that
      // could be read separately.
      EXPECT_FALSE(paintsWithoutBuilding(*after));
    }
  }
}

// Outlines on the grid are kept as steps, and come back as such.
TEST_F(StrokeMeshDiskCacheTest, OutlinesOfStepsComeBackAsTheyWereKept) {
  const QString key = freshMeshKey();
  const auto pen = fountainStroke("pen");
  StrokeMeshDiskCache::registerDocument(key, {pen});
  const OutlineContours onGrid({0, 0, 0.25f, 0, 0.25f, 300.5f, -2, 1.5f}, {4});
  // Makes sure the outline really is held as steps; otherwise the test would pass by way of the
  // float form and say nothing about steps.
  ASSERT_FALSE(onGrid.kept()->steps.empty());
  // Uses the stroke's real signature, unlike the made-up ones given to capture(), because the row
  // has to match when the stroke is reopened.
  Geometry::completedMeshCapture(*pen->pointList(), signatureOf(*pen),
                                 std::make_shared<std::vector<VertexMeshPtr>>(
                                     std::vector<VertexMeshPtr>{std::make_shared<VertexMesh>(onGrid)}),
                                 QRectF(0, 0, 1, 1));
  ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(meshFile(key)); }));
  const auto reopened = fountainStroke("pen");
  run(StrokeMeshDiskCache::attachAsync(key, {reopened}));
  ASSERT_TRUE(paintsWithoutBuilding(*reopened));
  EXPECT_EQ(paintFountainStroke(*reopened)->front()->outline(), onGrid);
}

TEST_F(StrokeMeshDiskCacheTest, TheFifthDocumentEvictsTheFirstRegistered) {
  const QString first = freshMeshKey(), second = freshMeshKey();
  const auto evicted = fountainStroke("evicted"), kept = fountainStroke("kept");
  StrokeMeshDiskCache::registerDocument(first, {evicted});
  StrokeMeshDiskCache::registerDocument(second, {kept});
  StrokeMeshDiskCache::registerDocument(freshMeshKey(), {});
  // Registering the first key again neither counts as another document nor moves it back in the
  // queue. The keys are first, second, a third, first again, a fourth and a fifth, and the fifth
  // still evicts the first.
  StrokeMeshDiskCache::registerDocument(first, {evicted});
  StrokeMeshDiskCache::registerDocument(freshMeshKey(), {});
  StrokeMeshDiskCache::registerDocument(freshMeshKey(), {});
  paintFountainStroke(*evicted);
  paintFountainStroke(*kept);
  ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(meshFile(second)); }));
  EXPECT_FALSE(QFileInfo::exists(meshFile(first)));
}

TEST_F(StrokeMeshDiskCacheTest, CapturesBeyondTheBudgetAreDroppedUntilASmallerMeshMakesRoom) {
  const QString key = freshMeshKey();
  const auto large = fountainStroke("large"), other = fountainStroke("other");
  StrokeMeshDiskCache::registerDocument(key, {large, other});
  capture(*large, "large:1:true", 2'500'000);  // 10 MB
  capture(*other, "other:1:true", 1'750'000);  // 7 MB: over 16 MiB together
  // Replaces the 10 MB mesh of the same stroke with 4 kB. The 7 MB mesh, dropped a line earlier
  // because 17 MB is over 16 MiB, then fits when it is captured again.
  capture(*large, "large:2:true", 1000);
  capture(*other, "other:1:true", 1'750'000);
  ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(meshFile(key)); }));
  const auto rows = savedRows(key);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(idOf(rows[0]), "large");
  // The second signature, with two rows in all, shows that the newer mesh took the place of the
  // older one and was not added beside it.
  EXPECT_EQ(rows[0].value("signature"), tk::ChannelValue("large:2:true"));
  EXPECT_EQ(idOf(rows[1]), "other");
}

TEST_F(StrokeMeshDiskCacheTest, TheBudgetGrowsWithTheStrokesOfTheDocument) {
  EXPECT_EQ(StrokeMeshDiskCache::budgetFor(0), StrokeMeshDiskCache::minimumBudget);
  // 3000 strokes fall between the two limits, where the budget is simply the count times the share
  // of one stroke.
  EXPECT_EQ(StrokeMeshDiskCache::budgetFor(3000), 3000 * StrokeMeshDiskCache::budgetPerStroke);
  EXPECT_EQ(StrokeMeshDiskCache::budgetFor(1'000'000), StrokeMeshDiskCache::maximumBudget);

  // 18 MB, over the budget of a small document, fits one of 3000 strokes.
  const QString key = freshMeshKey();
  DrawPathList strokes;
  // Only the first stroke gets a mesh; the others are there to raise the budget by their number.
  for (int i = 0; i < 3000; ++i) strokes.push_back(fountainStroke(QStringLiteral("pen%1").arg(i)));
  StrokeMeshDiskCache::registerDocument(key, strokes);
  capture(*strokes.front(), "pen0:1:true", 4'500'000);
  // Encoding 18 MB takes seconds on a busy machine.
  ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(meshFile(key)); }, 60000));
  ASSERT_EQ(savedRows(key).size(), 1u);
  QFile::remove(meshFile(key));
}

TEST_F(StrokeMeshDiskCacheTest, AnEntryEvictedWhileItsSaveEncodesWritesNothing) {
  const QString key = freshMeshKey();
  const auto stroke = fountainStroke("pen");
  StrokeMeshDiskCache::registerDocument(key, {stroke});
  // 12 MB fits the smallest budget, so the capture is accepted, and it takes long enough to encode
  // for the eviction to come in between.
  capture(*stroke, "pen:1:true", 3'000'000);
  // Due just after the save timer: the save is encoding by then.
  QTimer::singleShot(kShortDelay, [] {
    // As many new documents as the cache holds, which pushes out the one being saved.
    for (std::size_t i = 0; i < StrokeMeshDiskCache::documentLimit; ++i) StrokeMeshDiskCache::registerDocument(freshMeshKey(), {});
  });
  // A file that must not appear can't be waited for, so this gives the save a fixed second, far
  // beyond its 10 ms delay.
  QTest::qWait(1000);
  EXPECT_FALSE(QFileInfo::exists(meshFile(key)));
}

}  // namespace

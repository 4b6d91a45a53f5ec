/*
 * Writes lists of strokes to a snapshot directory, reads them back and checks that nothing
 * changed, then damages the files and checks which exception the reading throws. A snapshot
 * consists of samples.bin, with 24 bytes for each point, and metadata.json, whose sampleCount
 * values tell how many points belong to each stroke. The two files must agree, so most of the
 * damage is aimed at that link. A snapshot stays on disk until disposeAsync is run, which is why
 * each test ends with it.
 */
#include "pages/command/draw_path_history_snapshot.h"
#include "support/run_task.h"
#include "support/test_strokes.h"
#include "base/format_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace {

using tk::test::run;
using tk::test::sharedStroke;

// Width, height and visable are set after the stroke is built, so the box can disagree with the
// points and still be what the snapshot has to keep. The offsets are fixed at 7 and -3 so that
// both signs are stored.
std::shared_ptr<DrawPath> strokeWithBox(QString id, std::vector<DrawPoint> points, double width, double height,
                                        bool visable = true) {
  auto stroke = sharedStroke({.id = std::move(id), .points = std::move(points), .offsetX = 7, .offsetY = -3});
  stroke->width = width;
  stroke->height = height;
  stroke->visable = visable;
  return stroke;
}

std::vector<StrokePoint> pointsOf(const DrawPath& stroke) { return stroke.pointList()->points(); }

// Enough strokes that their metadata is encoded and decoded in several
// parts; their ids hold what a cut between members must not fall into.
DrawPathList crowdOfStrokes() {
  DrawPathList crowd;
  for (int index = 0; index < 1000; ++index) {
    // Each id holds commas, brackets, a backslash and a quote, which look like a boundary between
    // members to a search that ignores strings. Strokes 0, 3, 6 and so on are hidden, so a mix-up
    // in order would also show in visable.
    crowd.push_back(strokeWithBox(QStringLiteral("crowd-%1 ,]}\\\"[{,").arg(index), {{index * 1.0, 2, 0.5}}, 1, 1,
                                  index % 3 != 0));
  }
  return crowd;
}

struct SnapshotCase {
  const char* name;
  DrawPathList strokes;
  // The expected size of samples.bin: the number of points of all strokes together times 24, with
  // nothing added for a header.
  qint64 samplesBytes;
};

TEST(DrawPathHistorySnapshotTest, StrokesComeBackExactlyAsTheyWereWritten) {
  std::vector<DrawPoint> many;
  // Point 3 is {1.5, -0.75, 0.3}. Tenths have no exact binary form, so storing them with less
  // precision than a double would fail the equality check.
  for (int index = 0; index < 500; ++index) many.push_back({index * 0.5, -index * 0.25, (index % 10) / 10.0});
  const DrawPathList crowd = crowdOfStrokes();
  const SnapshotCase cases[] = {
      {"no strokes", {}, 0},
      {"a stroke without points", {strokeWithBox("empty", {}, 5, 6)}, 0},
      // A zero box is kept as written; the map conversion would repair it.
      {"a zero box", {strokeWithBox("zero", {{0, 0, 0.5}, {10, 20, 0.7}}, 0, 0)}, 2 * 24},
      {"a hidden stroke", {strokeWithBox("hidden", {{1, 2, 0.3}}, 1, 1, false)}, 24},
      {"counts that differ widely",
       {strokeWithBox("one", {{1, 1, 1}}, 1, 1), strokeWithBox("many", many, 250, 125),
        strokeWithBox("two", {{3, 3, 0.1}, {4, 4, 0.2}}, 1, 1)},
       503 * 24},
      {"a crowd of strokes", crowd, 1000 * 24},
  };
  for (const SnapshotCase& snapshotCase : cases) {
    SCOPED_TRACE(snapshotCase.name);
    const auto snapshot = run(DrawPathHistorySnapshot::createAsync(snapshotCase.strokes));
    const QDir directory(snapshot.directory());
    EXPECT_TRUE(directory.dirName().startsWith(QStringLiteral("stroke_history_")));
    EXPECT_EQ(QFileInfo(directory.filePath("samples.bin")).size(), snapshotCase.samplesBytes);
    // Neither the group nor others may read the directory.
    EXPECT_EQ(QFileInfo(snapshot.directory()).permissions() & (QFile::ReadOther | QFile::ReadGroup), 0);
    const DrawPathList read = run(snapshot.readAsync());
    // An assertion rather than an expectation, because the loop below indexes both lists by the
    // size of the one read.
    ASSERT_EQ(read.size(), snapshotCase.strokes.size());
    for (std::size_t index = 0; index < read.size(); ++index) {
      const DrawPath& written = *snapshotCase.strokes[index];
      EXPECT_EQ(read[index]->toMap(), written.toMap());
      // Points and visable are compared directly as well, so the result does not rest on what the
      // map happens to carry.
      EXPECT_EQ(pointsOf(*read[index]), pointsOf(written));
      EXPECT_EQ(read[index]->visable, written.visable);
    }
    run(snapshot.disposeAsync());
    EXPECT_FALSE(directory.exists());
    // Disposing a second time, with the directory already gone, must pass without an exception.
    run(snapshot.disposeAsync());
  }
}

TEST(DrawPathHistorySnapshotTest, AShortOrMalformedSnapshotIsRefused) {
  // The three kinds of damage are applied one after another to the same snapshot, each on top of
  // the last.
  const auto snapshot = run(DrawPathHistorySnapshot::createAsync({strokeWithBox("a", {{1, 1, 1}, {2, 2, 1}}, 1, 1)}));
  const QDir directory(snapshot.directory());
  QFile samples(directory.filePath("samples.bin"));
  // Two points take 48 bytes. Cutting the file to 24 leaves one whole sample, so only the count in
  // the metadata can reveal the loss.
  ASSERT_TRUE(samples.resize(24));
  EXPECT_THROW(run(snapshot.readAsync()), FormatError);
  QFile metadata(directory.filePath("metadata.json"));
  ASSERT_TRUE(metadata.open(QIODevice::WriteOnly | QIODevice::Truncate));
  // Valid JSON of the wrong shape: an object where the array of strokes belongs.
  metadata.write(R"({"id": "a"})");
  // Closing flushes the text to disk; until then the snapshot could read an empty file.
  metadata.close();
  EXPECT_THROW(run(snapshot.readAsync()), FormatError);
  QFile::remove(directory.filePath("metadata.json"));
  // A missing file is a failure to read rather than bad content, so the wider exception type is
  // expected.
  EXPECT_THROW(run(snapshot.readAsync()), std::runtime_error);
  run(snapshot.disposeAsync());
}

TEST(DrawPathHistorySnapshotTest, DamagedMetadataOfManyStrokesIsRefused) {
  // Builds an edit that changes the last sampleCount in the text, so the damage sits behind many
  // sound strokes and in a late part of the decoding. The search relies on each stroke of the
  // crowd having one point and on the JSON having no space after the colon.
  const auto lateCount = [](const char* count) {
    return [count](QByteArray& text) {
      const qsizetype at = text.lastIndexOf("\"sampleCount\":1");
      text.replace(at, qsizetype(std::strlen("\"sampleCount\":1")), QByteArray("\"sampleCount\":") + count);
    };
  };
  struct Damage {
    const char* name;
    std::function<void(QByteArray&)> apply;
    // Otherwise the text is no JSON at all.
    bool unreadableStroke;
  };
  // The first four break the array itself, at the first boundary between two members or at its
  // end. The counts are valid JSON but cannot be met: 2 needs 48 bytes where the last stroke has
  // 24 left. 6148914691236517206 times 24 is 8 * 2^64 + 16, which wraps to 16 in 64 bits and would
  // pass for a size that fits.
  const Damage damages[] = {
      {"a doubled comma", [](QByteArray& text) { text.replace(text.indexOf("},{"), 3, "},,{"); }, false},
      {"text after the array", [](QByteArray& text) { text.append(" x"); }, false},
      {"no closing bracket", [](QByteArray& text) { text.chop(1); }, false},
      {"a member cut short", [](QByteArray& text) { text.remove(text.indexOf("},{") + 1, 1); }, false},
      {"a late count below zero", lateCount("-1"), true},
      {"a late count of text", lateCount("\"1\""), true},
      {"a late count past the samples", lateCount("2"), true},
      {"a late count that wraps round in bytes", lateCount("6148914691236517206"), true},
  };
  const auto snapshot = run(DrawPathHistorySnapshot::createAsync(crowdOfStrokes()));
  QFile metadata(QDir(snapshot.directory()).filePath("metadata.json"));
  ASSERT_TRUE(metadata.open(QIODevice::ReadOnly));
  // Kept unchanged, so that each damage starts from the sound text and not from the one before.
  const QByteArray written = metadata.readAll();
  metadata.close();
  for (const Damage& damage : damages) {
    SCOPED_TRACE(damage.name);
    QByteArray text = written;
    damage.apply(text);
    ASSERT_TRUE(metadata.open(QIODevice::WriteOnly | QIODevice::Truncate));
    metadata.write(text);
    metadata.close();
    // The FormatError handler has to stay first: handlers are tried in order, and a wider one
    // ahead of it could take its exceptions. Reading without any exception counts as a failure
    // too.
    try {
      run(snapshot.readAsync());
      ADD_FAILURE() << "read back";
    } catch (const FormatError&) {
      EXPECT_TRUE(damage.unreadableStroke);
    } catch (const std::runtime_error&) {
      EXPECT_FALSE(damage.unreadableStroke);
    }
  }
  run(snapshot.disposeAsync());
}

}  // namespace

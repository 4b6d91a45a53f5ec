/*
 * Checks how the strokes of one study set are streamed from the database in batches bounded by row
 * count and by the size of their points. The fixture fills a database in a temporary directory and
 * counts the reader's page queries through a statement observer. Tests then compare the batch
 * sizes with that count, which also shows that reading goes no further than the consumer asks.
 */
#include "utils/draw_path_batch_reader.h"

#include "support/run_task.h"
#include "support/temporary_data_directory.h"

#include <gtest/gtest.h>

namespace {

using tk::test::run;

class DrawPathBatchReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    database = run(DBHelper::instance().database());
    // Only statements that mention cursorRowId are counted, so the inserts leave the count alone.
    database->setStatementObserver([this](const QString& sql) {
      if (sql.contains("cursorRowId")) ++pageQueries;
    });
  }
  // The observer captures this fixture, so it must be detached before the fixture is destroyed.
  void TearDown() override { database->setStatementObserver(nullptr); }

  void insertStrokes(const QString& studySetId, int count, const QString& points) {
    // The numbering runs on across calls, so a second insert into the same study set does not
    // repeat an id.
    const int first = inserted;
    inserted += count;
    std::vector<tk::SqlStatement> statements;
    for (int i = first; i < first + count; ++i) {
      statements.push_back(
          {"INSERT INTO DrawPaths (id, studySetId, filePathName, layerId, pageNumber, brushType, pathType, color, "
           "baseStrokeWidth, opacity, points, positionType, offsetXOfPage, offsetYOfPage, width, height, creationTime, "
           "lastUpdateTime) VALUES (?, ?, 'doc', 'layer', 1, 0, 0, 0, 1.0, 255, ?, 2, 0.0, 0.0, 1.0, 1.0, 0, 0)",
           {QStringLiteral("%1-%2").arg(studySetId).arg(i, 5, 10, QChar('0')).toStdString(), studySetId.toStdString(),
            points.toStdString()}});
    }
    run(database->batch(std::move(statements)));
  }

  std::vector<std::size_t> batchSizes(const QString& studySetId) {
    // The executor and the id are parameters, which are kept in the coroutine's frame; captures
    // would live in the temporary lambda instead.
    return run([](tk::SqlExecutor& executor, QString id) -> QCoro::Task<std::vector<std::size_t>> {
      std::vector<std::size_t> sizes;
      auto stream = DrawPathBatchReader::readAsync(executor, id);
      QCORO_FOREACH(const tk::SqlRows& batch, stream) { sizes.push_back(batch.size()); }
      co_return sizes;
    }(*database, studySetId));
  }

  // Declared before the database so that it is destroyed after this fixture's handle to it.
  tk::test::TemporaryDataDirectory dataDir;
  std::shared_ptr<tk::SqliteWorker> database;
  int pageQueries = 0;
  int inserted = 0;
};

TEST_F(DrawPathBatchReaderTest, AnEmptyStudySetEndsAfterOneQuery) {
  insertStrokes("other", 3, "[]");
  EXPECT_TRUE(batchSizes("set").empty());
  EXPECT_EQ(pageQueries, 1);
}

TEST_F(DrawPathBatchReaderTest, PagesByRowIdAndKeepsOnlyTheStudySet) {
  insertStrokes("set", 1001, "[]");
  insertStrokes("other", 2, "[]");
  EXPECT_EQ(batchSizes("set"), (std::vector<std::size_t>{500, 500, 1}));
  // Three batches take four queries: a batch of one row does not end the stream, a further query
  // does.
  EXPECT_EQ(pageQueries, 4);
}

// Five rows of 1 MiB fill the limit exactly and still fit, so eleven rows split into 5, 5 and 1.
TEST_F(DrawPathBatchReaderTest, BatchesHoldAtMostFiveMebibytesOfPoints) {
  insertStrokes("set", 11, QString(1024 * 1024, 'x'));
  EXPECT_EQ(batchSizes("set"), (std::vector<std::size_t>{5, 5, 1}));
}

// A 6 MiB row cannot fit any batch, yet it must be delivered for the reader to get past it.
TEST_F(DrawPathBatchReaderTest, ARowAboveTheLimitIsABatchOfItsOwn) {
  insertStrokes("set", 1, QString(6 * 1024 * 1024, 'x'));
  insertStrokes("set", 2, "[]");
  EXPECT_EQ(batchSizes("set"), (std::vector<std::size_t>{1, 2}));
}

TEST_F(DrawPathBatchReaderTest, StopsReadingWhenTheConsumerLetsGo) {
  insertStrokes("set", 1001, "[]");
  run([](tk::SqlExecutor& executor) -> QCoro::Task<void> {
    auto stream = DrawPathBatchReader::readAsync(executor, "set");
    // Only the first batch is asked for; the stream then goes out of scope with rows left.
    auto batch = co_await stream.begin();
    EXPECT_EQ((*batch).size(), 500u);
  }(*database));
  EXPECT_EQ(pageQueries, 1);
}

}  // namespace

/*
 * Base fixture whose query and execute helpers run SQL to its end on the test database, so that a
 * test can set up rows without going through a repository.
 */
#pragma once

// A fresh note.db and a recording sync journal for each repository test.
#include "database/db_helper.h"
#include "test_database.h"
#include "support/captured_messages.h"
#include "support/recording_sync_change_sink.h"
#include "support/run_task.h"
#include "support/temporary_data_directory.h"

#include <gtest/gtest.h>

class ReposTest : public ::testing::Test {
 protected:
  static std::shared_ptr<tk::SqliteWorker> database() { return tk::test::database(); }
  static tk::SqlRows query(const QString& sql, tk::SqlArgs args = {}) {
    return tk::test::run(database()->query(sql, std::move(args)));
  }
  static void execute(const QString& sql, tk::SqlArgs args = {}) {
    tk::test::run(database()->execute(sql, std::move(args)));
  }
  std::vector<tk::test::RecordedChange>& changes() { return _sink.changes(); }

  // Members are destroyed in reverse order, so the directory outlives the message capture and the
  // sink.
  tk::test::TemporaryDataDirectory dataDir;
  tk::test::CapturedMessages messages;

 private:
  tk::test::ScopedRecordingSink _sink;
};

#pragma once

// The note.db of the test's data directory, opened on first use.
#include "database/db_helper.h"
#include "support/run_task.h"

namespace tk::test {

inline std::shared_ptr<tk::SqliteWorker> database() { return run(DBHelper::instance().database()); }

}  // namespace tk::test

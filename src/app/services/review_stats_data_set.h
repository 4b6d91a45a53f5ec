#pragma once

#include "toolkit/sqlite/sql_types.h"

// The rows the review statistics are computed from.
struct ReviewStatsDataSet {
  tk::SqlRows groupRows;
  tk::SqlRows cardRows;
  tk::SqlRows recordRows;
  bool hasSyncWarning = false;
};

#pragma once

#include "toolkit/json/json.h"

#include <QString>

#include <memory>

// One change of a synced object on its way into the journal. The row is
// shared, never copied: runs of changes are handed on, retried and read on
// a worker while the recorder's caller has long moved on.
struct SyncObjectChange {
  QString objectId;
  QString objectType;
  // "upsert" or "delete".
  QString operation;
  // The record's map form; an empty map for a delete.
  std::shared_ptr<const tk::Json> row;
  QString studySetId;
};

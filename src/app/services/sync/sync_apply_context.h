#pragma once

#include <QString>

// The local study set that receives a downloaded cloud copy: its folder
// and owner are this device's, never the wire's.
struct SyncApplyContext {
  QString studySetId;
  QString dir;
  QString ownerAccountId;
};

#pragma once

#include <QThreadPool>

// The threads for file work that waits for the disk rather than for a core,
// such as flushes and deletions: more of them run than there are cores, so
// that the disk can take their requests together.
class DiskWorkers {
 public:
  static QThreadPool& pool();
};

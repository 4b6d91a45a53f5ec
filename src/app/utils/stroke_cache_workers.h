#pragma once

#include <QThreadPool>

// The threads that snapshot, encode and write stroke document cache entries.
// Their threads run only when nothing else wants a core: the entry of a large
// surface costs a second of CPU, and at the program's priority it would take
// the core from the database thread storing the next stroke, and from the
// frames. An entry written late costs nothing; the database stays
// authoritative.
class StrokeCacheWorkers {
 public:
  static QThreadPool& pool();
};

#pragma once

#include <QString>

// The mark of a running instance that other programs look for: a file at
// path that exists while any instance holds it. Every instance holds it
// shared, so a second one runs beside the first, and the last to let go
// removes it. Nothing is written into the file nor flushed to the disk, so
// taking it costs start-up no wait for the disk, and a file left behind by
// an instance that was killed is simply taken over.
class NamedMutex {
 public:
  explicit NamedMutex(const QString& path);
  ~NamedMutex();
  NamedMutex(const NamedMutex&) = delete;
  NamedMutex& operator=(const NamedMutex&) = delete;

  // False when the file could not be made, or another program holds it for
  // itself; the instance runs on.
  bool isHeld() const { return _descriptor >= 0; }

 private:
  QByteArray _path;
  int _descriptor = -1;
};

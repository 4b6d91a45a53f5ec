#pragma once

// Gives a test a preferences store of its own in a temporary folder, and
// forgets it afterwards.
#include "support/run_task.h"
#include "toolkit/storage/preferences.h"

#include <QDir>
#include <QTemporaryDir>

namespace tk::test {

class ScopedPreferences {
 public:
  ScopedPreferences() { Preferences::useFile(_dir.filePath("preferences.json")); }
  ScopedPreferences(const ScopedPreferences&) = delete;
  ScopedPreferences& operator=(const ScopedPreferences&) = delete;
  ~ScopedPreferences() { Preferences::resetInstance(); }

  static std::shared_ptr<Preferences> store() { return Preferences::instance(); }

 private:
  QTemporaryDir _dir;
};

}  // namespace tk::test

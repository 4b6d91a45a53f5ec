#pragma once

#include <QSet>
#include <QString>

// The sets whose content a remote apply changed since the last runtime
// refresh that found them open: their undo history no longer matches their
// rows. The remote apply marks them; the refresh clears the history and
// the mark.
class SyncHistoryStaleness {
 public:
  static QSet<QString>& studySets();
};

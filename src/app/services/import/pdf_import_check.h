#pragma once

#include <QCoroTask>
#include <QString>

// An outside PDF is opened before anything of it is copied or recorded. A
// file that only bears the name, and one that needs a password, which the
// document view has no way to ask for, would become a document that never
// shows: both are refused in words the user can act on.
class PdfImportCheck {
 public:
  // Raises StateError naming the file and why it cannot be imported.
  static QCoro::Task<> ensureOpensAsync(QString file);
};

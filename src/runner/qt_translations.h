#pragma once

class QCoreApplication;

// Qt's own texts, those of its file dialog and its standard buttons among
// them, in Chinese like the rest of the application, whatever the system's
// language: Qt's translations installed beside the library.
class QtTranslations {
 public:
  // Tells whether they were found; without them Qt's texts stay English.
  static bool install(QCoreApplication& application);
};

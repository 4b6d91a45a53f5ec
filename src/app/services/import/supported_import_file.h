#pragma once

#include <QString>

#include <optional>

// The kinds of outside document that can become a study-set document.
enum class SupportedImportFileType { pdf, doc, docx, ppt, pptx };

class SupportedImportFile {
 public:
  // The type of a file name's or path's extension, in any case; none for
  // every other name.
  static std::optional<SupportedImportFileType> fromName(const QString& nameOrPath);
  static bool isSupported(const QString& nameOrPath) { return fromName(nameOrPath).has_value(); }
};

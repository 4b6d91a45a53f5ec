#pragma once

#include <QDir>
#include <QString>
#include <QStringList>

// The names an outside document gets in a study set: a PDF file name safe
// for every file system, unique in the set's folder, and the name of a study
// set made for it. Every name fits the 255 bytes that file systems allow for
// one name, a numbered copy's "(n)" included.
class ExternalPdfFileNames {
 public:
  static constexpr int maxNameBytes = 255;

  // Characters that Windows refuses become "_", white space at the ends goes,
  // and a name not ending in ".pdf" (in any case) gets it appended; an empty
  // name becomes "外部PDF_" and the time in milliseconds.
  static QString _normalizePdfFileName(const QString& name, qint64 nowMilliseconds);
  // The normalised name, or the first "stem(n).ext" from n = 1 on, that no
  // reserved name and no file in the folder has, ignoring case.
  static QString _resolveUniquePdfFileName(const QString& displayName, const QDir& directory,
                                           const QStringList& reservedFileNames, qint64 nowMilliseconds);
  // The file name without its extension, or "外部PDF".
  static QString _buildStudySetName(const QString& fileName);

 private:
  // The stem cut at a character boundary so that stem, suffix and extension
  // fit maxNameBytes.
  static QString _fitted(const QString& stem, const QString& suffix, const QString& extension);
};

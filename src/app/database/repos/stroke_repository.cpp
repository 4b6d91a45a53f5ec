/*
 * Turns what identifies a surface at a revision into a fixed-length name.
 */
#include "database/repos/stroke_repository.h"

#include "toolkit/json/json.h"

#include <QCryptographicHash>

namespace {

// Keys have kept their form since the first format.
constexpr qint64 kKeyVersion = 1;

}  // namespace

QString StrokeRepository::cacheKey(const QString& databasePath, const QString& studySetId, const QString& filePathName,
                                   const QString& revision) {
  // The JSON quoting keeps neighbouring parts apart: "ab" with "c" and "a" with "bc" give
  // different texts and so different keys.
  const tk::Json parts = {kKeyVersion, databasePath.toStdString(), studySetId.toStdString(),
                          filePathName.toStdString(), revision.toStdString()};
  return QString::fromLatin1(
      QCryptographicHash::hash(QByteArray::fromStdString(parts.dump()), QCryptographicHash::Sha256).toHex());
}

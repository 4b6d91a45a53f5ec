/*
 * Builds and takes apart card canvas names by plain string work. Parsing undoes building, and
 * remapping is parse, look up and build again, so all of them rest on the same prefix and suffix.
 */
#include "utils/card_canvas_file_name.h"

namespace {

const QString kPrefix = QStringLiteral("__card_canvas__");
const QString kSuffix = QStringLiteral(".canvas");

}  // namespace

QString CardCanvasFileName::fromContentId(const QString& contentId) { return kPrefix + contentId + kSuffix; }

bool CardCanvasFileName::isCardCanvasFilePathName(const QString& filePathName) {
  return filePathName.startsWith(kPrefix) && filePathName.endsWith(kSuffix);
}

std::optional<QString> CardCanvasFileName::tryParseContentId(const QString& filePathName) {
  // The prefix and the suffix must not overlap: "__card_canvas__.canvas"
  // names the empty id, a shorter name none.
  if (!isCardCanvasFilePathName(filePathName) || filePathName.size() < kPrefix.size() + kSuffix.size())
    return std::nullopt;
  return filePathName.mid(kPrefix.size(), filePathName.size() - kPrefix.size() - kSuffix.size());
}

// With "a" mapped to "b", "__card_canvas__a.canvas" becomes "__card_canvas__b.canvas". The
// contains test comes first because value() would give an empty id for a missing key.
QString CardCanvasFileName::remapIfCardCanvas(const QString& filePathName, const QHash<QString, QString>& contentIds) {
  const auto id = tryParseContentId(filePathName);
  if (!id || !contentIds.contains(*id)) return filePathName;
  return fromContentId(contentIds.value(*id));
}

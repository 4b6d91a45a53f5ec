#include "utils/card_canvas_file_name.h"

namespace {

const QString kPrefix = QStringLiteral("__card_canvas__");
const QString kSuffix = QStringLiteral(".canvas");

}  // namespace

QString CardCanvasFileName::fromContentId(const QString& contentId) { return kPrefix + contentId + kSuffix; }

bool CardCanvasFileName::isCardCanvasFilePathName(const QString& filePathName) {
  return filePathName.startsWith(kPrefix) && filePathName.endsWith(kSuffix);
}

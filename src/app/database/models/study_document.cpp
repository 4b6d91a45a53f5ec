/*
 * Carries a study document between its typed form and the flat map of its row, makes altered
 * copies, and answers which margin a page has and where its PDF lies. toMap and fromMap must agree
 * on the key names and on the form of each value. The exception is canvasCoordinateUnitVersion,
 * which fromMap reads, with 0 as its fallback, and toMap does not write.
 */
#include "database/models/study_document.h"

#include "database/models/document_page_margin_codec.h"
#include "database/models/record_values.h"
#include "toolkit/storage/stored_path.h"
#include "base/app_paths.h"

#include <algorithm>

namespace {

// Null stands for an order that was not stored, and pageOrderFromRow turns it back into nothing;
// an empty list is still a list and goes through the text form.
tk::Json pageOrderToJson(const std::optional<QStringList>& pageOrder) {
  return pageOrder ? RecordValues::textListJsonText(*pageOrder) : tk::Json();
}

std::optional<QStringList> pageOrderFromRow(const tk::Json& map) {
  if (RecordValues::isAbsentOrNull(map, "pageOrder")) return std::nullopt;
  return RecordValues::textListAt(map, "pageOrder");
}

}  // namespace

tk::Json StudyDocument::toMap() const {
  tk::Json map;
  map["studysetId"] = studysetId.toStdString();
  map["filePathName"] = filePathName.toStdString();
  map["aliasName"] = aliasName.toStdString();
  map["type"] = RecordValues::index(type);
  map["coverPathName"] = RecordValues::optionalText(coverPathName);
  map["creationTime"] = RecordValues::millis(creationTime);
  map["position"] = position.toStdString();
  map["kuotuLeft"] = kuotuLeft;
  map["kuotuRight"] = kuotuRight;
  map["kuotuTop"] = kuotuTop;
  map["kuotuBottom"] = kuotuBottom;
  map["pageOrder"] = pageOrderToJson(pageOrder);
  map["pageMargins"] = DocumentPageMarginCodec::encode(pageMargins).toStdString();
  return map;
}

StudyDocument StudyDocument::fromMap(const tk::Json& map) {
  return {
      .studysetId = tk::json::textAt(map, "studysetId"),
      .filePathName = tk::json::textAt(map, "filePathName"),
      .aliasName = tk::json::textAt(map, "aliasName"),
      .type = RecordValues::indexAt<DocumentType>(map, "type", documentTypeCount),
      .coverPathName = tk::json::optionalTextAt(map, "coverPathName"),
      .creationTime = RecordValues::timeAt(map, "creationTime"),
      .position = tk::json::textAt(map, "position"),
      .kuotuLeft = RecordValues::integerOr(map, "kuotuLeft", 0),
      .kuotuRight = RecordValues::integerOr(map, "kuotuRight", 0),
      .kuotuTop = RecordValues::integerOr(map, "kuotuTop", 0),
      .kuotuBottom = RecordValues::integerOr(map, "kuotuBottom", 0),
      .pageOrder = pageOrderFromRow(map),
      .pageMargins = DocumentPageMarginCodec::decode(RecordValues::memberOrNull(map, "pageMargins")),
      .canvasCoordinateUnitVersion = RecordValues::truncatedOr(map, "canvasCoordinateUnitVersion", 0),
  };
}

// An optional that is set counts as a change even when it holds 0 or an empty margin list. The
// key, type, cover, position and page order have no entry in Changes and carry over.
StudyDocument StudyDocument::copyWith(const Changes& changes) const {
  StudyDocument copy = *this;
  copy.aliasName = changes.aliasName.value_or(aliasName);
  copy.kuotuLeft = changes.kuotuLeft.value_or(kuotuLeft);
  copy.kuotuRight = changes.kuotuRight.value_or(kuotuRight);
  copy.kuotuTop = changes.kuotuTop.value_or(kuotuTop);
  copy.kuotuBottom = changes.kuotuBottom.value_or(kuotuBottom);
  if (changes.pageMargins) copy.pageMargins = *changes.pageMargins;
  return copy;
}

// The first entry with the key wins and supplies both sides. Without one, kuotuTop 10 and
// kuotuBottom 20 give {10, 20}.
DocumentPageMargin StudyDocument::marginForPage(const QString& pageKey) const {
  auto it = std::find_if(pageMargins.begin(), pageMargins.end(), [&](const auto& entry) { return entry.first == pageKey; });
  return it == pageMargins.end() ? DocumentPageMargin{kuotuTop, kuotuBottom} : it->second;
}

QCoro::Task<std::optional<QString>> StudyDocument::pdfFileAsync() const {
  if (type != DocumentType::pdf) co_return std::nullopt;
  // Copied before the wait: the coroutine keeps a pointer to this object, not a copy of it, and
  // the object may be gone when it resumes. After co_await, use locals alone.
  const QString stored = filePathName;
  const QString folder = co_await AppPaths::studySetDirectoryAsync(studysetId);
  co_return tk::StoredPath::resolve(folder, stored);
}

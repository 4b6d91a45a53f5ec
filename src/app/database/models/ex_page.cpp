/*
 * Maps an inserted page to a database row and back, and works out where its content comes from.
 * The kind of page decides which optional field matters: a copied PDF page keeps its source page
 * number as text in map, while a picture page keeps a path that is resolved against the study
 * set's folder.
 */
#include "database/models/ex_page.h"

#include "database/models/record_values.h"
#include "toolkit/storage/stored_path.h"
#include "base/app_paths.h"

tk::Json ExPage::toMap() const {
  tk::Json row;
  row["id"] = id.toStdString();
  row["studySetId"] = studySetId.toStdString();
  row["filePathName"] = filePathName.toStdString();
  row["pageNumber"] = pageNumber;
  row["type"] = RecordValues::index(type);
  row["picturePath"] = RecordValues::optionalText(picturePath);
  row["map"] = RecordValues::optionalText(map);
  row["width"] = width;
  row["height"] = height;
  row["creationTime"] = RecordValues::millis(creationTime);
  return row;
}

ExPage ExPage::fromMap(const tk::Json& row) {
  return {
      .id = tk::json::textAt(row, "id"),
      .studySetId = tk::json::textAt(row, "studySetId"),
      .filePathName = tk::json::textAt(row, "filePathName"),
      .pageNumber = tk::json::integerAt(row, "pageNumber"),
      .type = RecordValues::indexAt<ExPageType>(row, "type", exPageTypeCount),
      .picturePath = tk::json::optionalTextAt(row, "picturePath"),
      .map = tk::json::optionalTextAt(row, "map"),
      .width = tk::json::integerAt(row, "width"),
      .height = tk::json::integerAt(row, "height"),
      .creationTime = RecordValues::timeAt(row, "creationTime"),
  };
}

// The text must be a whole number: "12" gives 12, "12a" gives nothing. The range is not checked
// here.
std::optional<qint64> ExPage::sourcePdfPageNumber() const {
  if (type != ExPageType::pdf || !map) return std::nullopt;
  bool ok = false;
  const qint64 number = map->toLongLong(&ok);
  return ok ? std::optional(number) : std::nullopt;
}

QCoro::Task<std::optional<QString>> ExPage::pictureFileAsync() const {
  if (!picturePath) co_return std::nullopt;
  // Copied before the suspension, so that after co_await only locals are read, not the record.
  const QString stored = *picturePath;
  const QString folder = co_await AppPaths::studySetDirectoryAsync(studySetId);
  co_return tk::StoredPath::resolve(folder, stored);
}

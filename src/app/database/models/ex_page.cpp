#include "database/models/ex_page.h"

#include "database/models/row_values.h"
#include "toolkit/storage/stored_path.h"
#include "utils/app_paths.h"

namespace {
tk::Json optionalText(const std::optional<QString>& text) { return text ? tk::toJson(*text) : tk::Json(); }
}  // namespace

tk::Json ExPage::toMap() const {
  tk::Json row;
  row["id"] = id.toStdString();
  row["studySetId"] = studySetId.toStdString();
  row["filePathName"] = filePathName.toStdString();
  row["pageNumber"] = pageNumber;
  row["type"] = RowValues::index(type);
  row["picturePath"] = optionalText(picturePath);
  row["map"] = optionalText(map);
  row["width"] = width;
  row["height"] = height;
  row["creationTime"] = RowValues::millis(creationTime);
  return row;
}

ExPage ExPage::fromMap(const tk::Json& row) {
  return {
      .id = tk::json::textAt(row, "id"),
      .studySetId = tk::json::textAt(row, "studySetId"),
      .filePathName = tk::json::textAt(row, "filePathName"),
      .pageNumber = tk::json::integerAt(row, "pageNumber"),
      .type = RowValues::indexAt<ExPageType>(row, "type", exPageTypeCount),
      .picturePath = tk::json::optionalTextAt(row, "picturePath"),
      .map = tk::json::optionalTextAt(row, "map"),
      .width = tk::json::integerAt(row, "width"),
      .height = tk::json::integerAt(row, "height"),
      .creationTime = RowValues::timeAt(row, "creationTime"),
  };
}

std::optional<qint64> ExPage::sourcePdfPageNumber() const {
  if (type != ExPageType::pdf || !map) return std::nullopt;
  bool ok = false;
  const qint64 number = map->toLongLong(&ok);
  return ok ? std::optional(number) : std::nullopt;
}

QCoro::Task<std::optional<QString>> ExPage::pictureFileAsync() const {
  if (!picturePath) co_return std::nullopt;
  const QString stored = *picturePath;
  const QString folder = co_await AppPaths::studySetDirectoryAsync(studySetId);
  co_return tk::StoredPath::resolve(folder, stored);
}

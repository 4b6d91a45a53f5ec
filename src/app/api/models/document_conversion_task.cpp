/*
 * Turns one conversion record into a task whose status and progress are usable whatever values the
 * record holds. The status text goes through a name table and the progress is cut to a percentage.
 * A record that is no JSON object raises tk::JsonError from the first key read.
 */
#include "api/models/document_conversion_task.h"

#include "api/models/model_json.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace {

constexpr std::array<std::pair<const char*, DocumentConversionStatus>, 6> kStatusNames{{
    {"queued", DocumentConversionStatus::queued},
    {"processing", DocumentConversionStatus::processing},
    {"completed", DocumentConversionStatus::completed},
    {"failed", DocumentConversionStatus::failed},
    {"cancelled", DocumentConversionStatus::cancelled},
    {"expired", DocumentConversionStatus::expired},
}};

std::optional<QString> textAt(const tk::Json& map, const char* key) {
  const tk::Json* value = model_json::present(map, key);
  if (!value) return std::nullopt;
  return tk::json::textForm(*value);
}

DocumentConversionStatus statusOf(const std::optional<QString>& text) {
  if (!text) return DocumentConversionStatus::failed;
  // Matching ignores case, so "Completed" gives completed; a name outside the table falls through
  // to failed.
  const QString name = text->toLower();
  for (const auto& [known, status] : kStatusNames) {
    if (name == QLatin1String(known)) return status;
  }
  return DocumentConversionStatus::failed;
}

int progressOf(const tk::Json& map) {
  const tk::Json* value = model_json::present(map, "progress");
  if (!value || !value->is_number()) return 0;
  const double number = std::trunc(value->get<double>());
  // 42.9 gives 42, 150 gives 100 and -3 gives 0; a number sent as text has already returned 0.
  return int(std::clamp(number, 0.0, 100.0));
}

}  // namespace

DocumentConversionTask DocumentConversionTask::fromJson(const tk::Json& map) {
  DocumentConversionTask task;
  // "id" counts only when "conversionId" is missing or null.
  task.id = textAt(map, "conversionId").value_or(textAt(map, "id").value_or(QString()));
  task.status = statusOf(textAt(map, "status"));
  task.progress = progressOf(map);
  task.stage = textAt(map, "stage").value_or(QString());
  task.errorMessage = textAt(map, "errorMessage");
  return task;
}

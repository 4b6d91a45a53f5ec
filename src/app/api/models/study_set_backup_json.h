#pragma once

#include "toolkit/json/json.h"

#include <QDateTime>
#include <QString>

// The readers of the backup endpoints' records, which take whatever JSON
// kind the server sends.
namespace study_set_backup_json {

// The value's text form; empty for a missing or null key.
QString textAt(const tk::Json& map, const char* key);
// An integer as it is, another number truncated towards zero, a decimal
// text parsed; anything else gives 0.
qint64 parseInt(const tk::Json* value);
// The text form read as ISO 8601 and moved to local time; a missing value
// or one that does not parse gives the fallback.
QDateTime parseLocalDateTime(const tk::Json* value, const QDateTime& fallback);

}  // namespace study_set_backup_json

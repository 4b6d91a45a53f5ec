#pragma once

// The duplication family of the kill tests: a study set with files of a
// few sizes and rows in the tables whose ids the copy rewrites, duplicated
// by the library's real code.
#include <QCoroTask>
#include <QString>

namespace interrupted_duplication {

// Writes the set's rows and files into the data folder in use; its own
// row is there already.
void layOutSource(const QString& studySetId, const QString& folder);
// One duplication of the set, as the library's copy action runs it.
QCoro::Task<bool> duplicateAsync(QString studySetId);

}  // namespace interrupted_duplication

/*
 * Gives the inherited record routines their table and record type for cards, and adds a read and a
 * delete by study set.
 */
#pragma once

#include "database/models/doc_card.h"
#include "database/repos/record_repos.h"

#include <vector>

// Rows of "DocCards", in the table's own order.
class DocCardRepos : public RecordRepos<DocCard> {
 public:
  DocCardRepos() : RecordRepos({.table = QStringLiteral("DocCards"), .type = QStringLiteral("DocCard")}) {}

  QCoro::Task<std::vector<DocCard>> getAllByStudySet(QString studysetId);
  QCoro::Task<void> deleteStudySetAsync(QString studysetId);
};

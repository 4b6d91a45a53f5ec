/*
 * Binds the shared record repository to its table and journal type, which gives reported
 * single-row writes, and adds unreported work on whole study sets.
 */
#pragma once

#include "database/models/hyper_link.h"
#include "database/repos/record_repos.h"

#include <vector>

// Rows of "HyperLinks", in the table's own order.
class HyperLinkRepos : public RecordRepos<HyperLink> {
 public:
  HyperLinkRepos() : RecordRepos({.table = QStringLiteral("HyperLinks"), .type = QStringLiteral("HyperLink")}) {}

  QCoro::Task<std::vector<HyperLink>> getAllByStudySet(QString studysetId);
  QCoro::Task<void> deleteStudySetAsync(QString studysetId);
};

#pragma once

#include "database/models/hyper_link.h"
#include "database/repos/repos_base.h"

#include <vector>

// Rows of "HyperLinks", in the table's own order; always on the database.
class HyperLinkRepos : public ReposBase {
 public:
  QCoro::Task<std::vector<HyperLink>> getAllByStudySet(QString studysetId);
  QCoro::Task<bool> insertAsync(HyperLink link);
  QCoro::Task<bool> updateAsync(HyperLink link);
  QCoro::Task<bool> deleteAsync(QString id);
  QCoro::Task<void> deleteStudySetAsync(QString studysetId);
};

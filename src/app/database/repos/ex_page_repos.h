#pragma once

#include "database/models/ex_page.h"
#include "database/repos/repos_base.h"

#include <vector>

// Extension pages. The page transactions write them and report them
// themselves; this repository only reads and deletes a study set's pages.
class ExPageRepos : public ReposBase {
 public:
  // The pages of one document by pageNumber.
  QCoro::Task<std::vector<ExPage>> getSortListAsync(QString studySetId, QString filePathName);
  QCoro::Task<std::vector<ExPage>> getListByStudysetAsync(QString studySetId);
  QCoro::Task<void> deleteByStudySetAsync(QString studySetId);

 private:
  QCoro::Task<std::vector<ExPage>> readAsync(QString where, tk::SqlArgs args);
};

#pragma once

#include "database/models/doc_card_content.h"
#include "database/repos/record_repos.h"

#include <optional>
#include <vector>

// Rows of "DocCardContents".
class DocCardContentRepos : public RecordRepos<DocCardContent> {
 public:
  DocCardContentRepos()
      : RecordRepos({.table = QStringLiteral("DocCardContents"), .type = QStringLiteral("DocCardContent")}) {}

  // A card's contents in the order of its contentIds, then by sortIndex,
  // then by id; contents the card does not list come last.
  QCoro::Task<std::vector<DocCardContent>> getSortListAsync(QString cardId);
  // The contents of every card of the study set, in one read and in no
  // defined order.
  QCoro::Task<std::vector<DocCardContent>> getListOfStudySetCardsAsync(QString studysetId);
  // Puts one card's contents in the order getSortListAsync reads them.
  static void sortInCardOrder(std::vector<DocCardContent>& contents, const QStringList& contentIds);
  // By sortIndex; equal indexes in no defined order.
  QCoro::Task<std::vector<DocCardContent>> getListByStudySetAsync(QString studysetId);
  // Only inside the caller's transaction: a card and its contents are
  // written together. New rows are marked as millimetre rows.
  QCoro::Task<bool> insertAsync(DocCardContent content, tk::SqlExecutor& txn);
  QCoro::Task<void> deleteStudySetAsync(QString studysetId);
};

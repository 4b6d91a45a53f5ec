#pragma once

#include <QCoroTask>
#include <QHash>
#include <functional>
#include <memory>

#include "database/models/study_set.h"
#include "database/repos/repos_base.h"
#include "services/study_set_duplication_cancelled.h"
#include "utils/canvas_scope_file_name.h"

// Copies one study set into a new one: every file of its folder (except
// the old ".sync" layout) into an unfinished copy, then every row of its
// content inside one transaction, with all ids that rows use to point at
// each other replaced consistently, and then the copy into the new set's
// place; so a kill leaves no set or the whole set, which the next start
// puts in place. Both folders are derived from the sets' ids. A failure or
// a cancellation before the rows commit removes the copy, and the
// transaction's rollback its rows.
class StudySetDuplicationService : private ReposBase {
 public:
  using CancelTest = std::function<bool()>;
  using Progress = std::function<void(double fraction, QString stage)>;
  using IdMap = CanvasScopeFileName::IdMap;

  static constexpr qint64 copyChunkBytes = 1024 * 1024;

  StudySetDuplicationService() = default;

  // Raises StudySetDuplicationCancelled when cancelled, a
  // std::filesystem::filesystem_error "副本目录已存在" when the target folder
  // or its unfinished copy exists (nothing is touched then), any other
  // error unchanged.
  QCoro::Task<void> duplicateAsync(CancelTest isCancelled, Progress onProgress, StudySet source, StudySet target);

  // The JSON column rules of the row copy.
  static tk::Json _mapNullableId(const tk::Json& value, const IdMap& ids);
  static tk::Json _remapJsonStringList(const tk::Json& value, const IdMap& ids);
  static tk::Json _remapActiveLayerIds(const tk::Json& value, const IdMap& layerIds);
  static tk::Json _dropLiubaiRectExtractData(const tk::Json& value);
  static tk::Json _remapPageOrder(const tk::Json& value, const IdMap& exPageIds);
  static tk::Json _remapPageMargins(const tk::Json& value, const IdMap& exPageIds);

 private:
  struct RowCopy;

  void _checkpoint() const;
  void _report(double fraction, const QString& stage) const;
  QCoro::Task<void> _copyStudySetDirectoryAsync(QString sourceDirectory, QString targetDirectory);
  QCoro::Task<void> _copyRowsAsync(const StudySet& source, const StudySet& target, tk::SqlTransaction& txn);

  CancelTest _isCancelled;
  Progress _onProgress;
  qint64 _totalRows = 0;
  qint64 _processedRows = 0;
};

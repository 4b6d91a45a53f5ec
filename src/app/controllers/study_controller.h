#pragma once

#include <QCoroTask>
#include <array>
#include <memory>
#include <optional>
#include <vector>

#include "database/models/study_set.h"
#include "database/models/study_tag_definition.h"
#include "database/repos/module_setting_repos.h"
#include "database/repos/mind_map_repos.h"
#include "database/repos/study_set_repos.h"
#include "models/guest_study_migration_preview.h"
#include "models/study_set_sort_option.h"
#include "models/study_set_view_mode.h"
#include "services/study_set_duplication_service.h"
#include "services/study_set_protection_service.h"
#include "toolkit/async/shared_task.h"
#include "toolkit/rx/rx.h"
#include "toolkit/rx/subscription.h"

class ReviewController;

// The single source of the study-set lists: the active and the trashed
// sets of the owners the current user sees, the display settings of the
// home list, and every operation that creates, changes or deletes a study
// set. Operations write the row first and put a changed copy into the
// lists only after the write succeeded; they answer false on failure.
// Always held by a shared_ptr: a running operation keeps it alive.
class StudyController : public std::enable_shared_from_this<StudyController> {
 public:
  static constexpr qint64 trashRetentionMillis = 30LL * 24 * 60 * 60 * 1000;

  void onInit();
  void onClose();

  tk::Rx<StudySetViewMode> viewMode{StudySetViewMode::card};
  tk::Rx<StudySetSortOption> sortOption{StudySetSortOption::recentOpenDesc};
  tk::Rx<std::vector<StudySet>> studySets;
  // Most recently trashed first.
  tk::Rx<std::vector<StudySet>> trashedStudySets;
  tk::Rx<QString> searchQuery;

  // Display.
  void toggleViewMode();
  // A failed save raises StateError "保存学习集排序失败".
  QCoro::Task<void> setSortOption(StudySetSortOption option);
  QCoro::Task<void> loadSortOptionAsync();
  void setSearchQuery(const QString& text) { searchQuery.set(text); }
  // The active sets that match the search, in sort order.
  std::vector<StudySet> displayedStudySets() const;

  // Loading. A failure of a reload reaches whoever awaits it; the lists
  // keep what they had.
  QCoro::Task<void> reloadForCurrentAccountAsync();
  QCoro::Task<void> waitForInitialLoadAsync();
  // One set that cannot be deleted is logged and skipped.
  QCoro::Task<void> purgeExpiredTrashedStudySetsAsync();
  QCoro::Task<std::optional<StudySet>> findStudySetByIdAsync(QString id);

  // Changes.
  QCoro::Task<bool> addStudySetAsync(StudySet studySet, bool createMasterMindMap = true, tk::SqlExecutor* txn = nullptr,
                                     bool updateVisibleList = true);
  QCoro::Task<bool> renameStudySetAsync(QString id, QString name);
  // Also sets the caller's object's lastOpenTime.
  QCoro::Task<bool> recordStudySetOpenedAsync(StudySet& studySet);
  QCoro::Task<bool> updateStudySetCoverAsync(QString id, QString imageFilePath);
  QCoro::Task<bool> updateStudySetCoverFromBytesAsync(QString id, QByteArray bytes);
  static bool usesDefaultCover(const StudySet& studySet);
  QCoro::Task<bool> updateStudySetTagsAsync(QString id, QStringList tagNames);
  QCoro::Task<bool> persistStudySetTagsAsync(StudySet studySet, QStringList tagNames);
  QCoro::Task<bool> moveStudySetToTrashAsync(QString id);
  QCoro::Task<bool> restoreStudySetAsync(QString id);
  // None when the source has no row; failures, cancellation included, are
  // raised.
  QCoro::Task<std::optional<StudySet>> duplicateStudySetAsync(QString sourceId,
                                                              StudySetDuplicationService::CancelTest isCancelled,
                                                              QString name,
                                                              StudySetDuplicationService::Progress onProgress);

  // Password protection.
  QCoro::Task<bool> verifyStudySetPasswordAsync(QString id, QString password);
  QCoro::Task<bool> enableStudySetProtectionAsync(QString id, QString password);
  QCoro::Task<bool> changeStudySetPasswordAsync(QString id, QString currentPassword, QString newPassword);
  QCoro::Task<bool> disableStudySetProtectionAsync(QString id, QString currentPassword);

  // Permanent deletion: the row, every content row and the review data in
  // one transaction, then the set's folder (derived from its id) and its
  // sync state. A folder that cannot be deleted is logged and left; the
  // set is gone either way.
  QCoro::Task<bool> permanentlyDeleteStudySetAsync(QString id);
  QCoro::Task<void> deleteOwnedStudySetsAsync(QString ownerAccountId);
  QCoro::Task<void> deleteGuestStudySetsAsync();

  // The tag library: tag colours for every set, and the five colours offered
  // for a new tag. Both change in memory only after their save succeeded.
  // Names are compared trimmed and without case.
  tk::Rx<std::vector<StudyTagDefinition>> tagDefinitions;
  static constexpr std::array<QRgb, 5> defaultTagColorPalette{0xFFBEE3FF, 0xFFE1CCFF, 0xFFFFE96A, 0xFFFFD6B0,
                                                              0xFFBFF1B8};
  static bool isSameTagName(const QString& a, const QString& b);
  QCoro::Task<void> loadTagLibraryAsync();
  QCoro::Task<void> loadTagColorPaletteAsync();
  std::optional<StudyTagDefinition> findTagDefinition(const QString& name) const;
  // The library's entry of that name as it is, or a new one; none for a
  // blank name or a failed save.
  QCoro::Task<std::optional<StudyTagDefinition>> createTagDefinitionAsync(QRgb color, QString name);
  // Takes the tag out of the library and off every set that carries it.
  QCoro::Task<bool> deleteTagDefinitionAsync(QString name);
  // Moves the entry named exactly moved before next, or else after previous,
  // or else to the end.
  QCoro::Task<bool> reorderTagDefinitionsAsync(std::optional<QString> previous, std::optional<QString> next,
                                               QString moved);
  QCoro::Task<bool> replaceTagColorPaletteColorAsync(QRgb color, int index);
  std::array<QRgb, 5> tagColorPalette() const { return _tagColorPalette; }

  // Guest data.
  QCoro::Task<GuestStudyMigrationPreview> buildGuestMigrationPreviewAsync();
  QCoro::Task<void> migrateGuestStudySetsToAccountAsync(QString accountId);

 private:
  QCoro::Task<void> _reloadAsync();
  QCoro::Task<void> _loadStudySetsAsync();
  QCoro::Task<std::vector<StudySet>> _repairStudySetStoragePathsAsync(std::vector<StudySet> sets);
  static bool _compareStudySets(const StudySet& a, const StudySet& b, StudySetSortOption option);
  void _sortTrashedStudySets();
  void _upsertActiveStudySet(const StudySet& studySet);
  void _upsertTrashedStudySet(const StudySet& studySet);
  void _upsertVisibleStudySet(const StudySet& studySet);
  void _removeFromLists(const QString& id);
  void _refreshReviewGroupsInBackground();
  static MindMap _buildDefaultMasterMindMap(const StudySet& studySet);
  QCoro::Task<bool> _insertWithMasterMindMapAsync(const StudySet& studySet, bool createMasterMindMap,
                                                  tk::SqlExecutor& txn);
  QCoro::Task<bool> _storeManagedCoverAsync(StudySet studySet, QString coverPath);
  static void _deleteManagedCoverIfNeeded(const std::optional<QString>& oldPath, const QString& newPath,
                                          const QString& directory);
  QCoro::Task<bool> _deleteStudySetInternalAsync(StudySet studySet);
  static std::shared_ptr<ReviewController> _reviewControllerForDeletion();
  static QCoro::Task<void> _deleteStudySetDirectoryAsync(QString studySetId);
  static QCoro::Task<void> _purgeSyncStateAsync(QString studySetId);

  QCoro::Task<bool> _saveTagLibraryAsync(std::vector<StudyTagDefinition> library);
  QCoro::Task<bool> _saveModuleDocumentAsync(QString moduleName, tk::Json document);
  // Replaces the set where the active or the trashed list shows it.
  void _replaceShownStudySet(const StudySet& studySet);

  StudySetRepos _studySetRepos;
  ModuleSettingRepos _moduleSettingRepos;
  std::array<QRgb, 5> _tagColorPalette = defaultTagColorPalette;
  MindMapRepos _mindMapRepos;
  StudySetProtectionService _protectionService;
  bool _sortOptionChosen = false;
  std::optional<tk::SharedTask<void>> _initialLoad;
  quint64 _reloadRun = 0;
  std::vector<tk::Subscription> _accountWatchers;
};

/*
 * Declares the in-memory tape store and the tool settings of one study set. A tape load fills the
 * map that the getters read and the write methods change, while the settings load and save go
 * through their own document. Both loads are held as shared tasks, so several callers can wait for
 * one run.
 */
#pragma once

#include "controllers/module_settings_document.h"
#include "controllers/tape_controller.h"
#include "database/models/study_set.h"
#include "database/repos/tape_repos.h"
#include "toolkit/async/shared_task.h"

#include <QSet>

#include <map>
#include <memory>
#include <optional>

// The memory tapes of the open study set grouped by document, written
// through TapeRepos, and the tape tool's settings ("tapeSettings").
class TapeControllerImpl final : public TapeController, public std::enable_shared_from_this<TapeControllerImpl> {
 public:
  static inline const QString settingsModuleName = QStringLiteral("tapeSettings");

  // The repository can be passed in, which allows another one to stand behind the same logic; by
  // default each controller makes its own.
  explicit TapeControllerImpl(StudySet studySet, std::shared_ptr<TapeRepos> repos = std::make_shared<TapeRepos>());

  // Starts the settings load and the first tape load.
  void onInit();
  QCoro::Task<void> ensureLoadedAsync();
  QCoro::Task<void> settingsLoadedAsync();
  QCoro::Task<void> reloadAsync() override;

  std::optional<Tape> getTape(const QString& filePathName, const QString& tapeId) const override;
  std::vector<Tape> getDocumentTapes(const QString& filePathName) const override;
  QCoro::Task<bool> addTapesAsync(std::vector<Tape> tapes) override;
  QCoro::Task<bool> updateTapesAsync(std::vector<Tape> tapes) override;
  QCoro::Task<std::vector<Tape>> deleteTapesAsync(std::vector<TapeKey> keys) override;
  QCoro::Task<bool> setTageVisualAsync(TapeKey key, bool isVisual) override;
  QCoro::Task<void> setAllTageVisualAsync(bool isVisual, QStringList filePathNames) override;

  bool isUnVisible(const QString& tapeId) const override { return _unVisibleTapeIds.contains(tapeId); }
  void replaceUnVisible(QStringList tapeIds) override;

  TapeSettings& settings() override { return _settings; }
  QCoro::Task<void> saveSettingsAsync() override;

 private:
  QCoro::Task<void> _loadTapesAsync();
  QCoro::Task<void> _loadSettingsAsync();
  // Null when the document or the tape is not in memory.
  Tape* _find(const QString& filePathName, const QString& tapeId);
  void _removeEverywhere(const QString& tapeId);
  void _notifyChanged();

  StudySet _currentSet;
  std::shared_ptr<TapeRepos> _repos;
  ModuleSettingsDocument _settingsDocument;
  TapeSettings _settings;
  // The order in each list is the painting order, with the last tape on top. A document without an
  // entry and one with an empty list read the same.
  std::map<QString, std::vector<Tape>> _tapesByDocument;
  // Kept apart from the tapes, so hiding one never changes its stored cover state.
  QSet<QString> _unVisibleTapeIds;
  // Empty until onInit or the first ensureLoadedAsync; reloadAsync does not replace it.
  std::optional<tk::SharedTask<void>> _loadFuture;
  std::optional<tk::SharedTask<void>> _settingsLoad;
};

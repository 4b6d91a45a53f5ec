#pragma once

#include "controllers/beautified_handwriting_controller.h"
#include "controllers/beautified_handwriting_recognition_service.h"
#include "controllers/document_controller.h"
#include "controllers/draw_controller.h"
#include "controllers/module_settings_document.h"
#include "controllers/realtime_beautify_controller.h"
#include "pages/command/command_manager.h"
#include "services/handwriting/realtime_beautify_line_builder.h"
#include "toolkit/rx/subscription.h"

#include <QSet>
#include <QTimer>

#include <map>
#include <memory>

struct DrawPathChageInfo;

// Realtime beautification: queues the pen and ballpoint strokes written
// while it is on, per surface; after 900 ms without writing splits them
// into lines, has each recognised and laid out, and replaces the strokes by
// the glyphs in one undoable step. Only the newest run of a surface
// commits; switching off outdates every run. Settings are the module
// setting "realtimeBeautifySettings". Must be owned by a shared_ptr.
class RealtimeBeautifyControllerImpl final : public RealtimeBeautifyController,
                                             public std::enable_shared_from_this<RealtimeBeautifyControllerImpl> {
 public:
  static inline const QString settingsModuleName = QStringLiteral("realtimeBeautifySettings");
  static constexpr int idleMs = 900;
  static inline const QStringList fontFamilies{
      QStringLiteral("CangErShuYuanTiW03"), QStringLiteral("HongLeiBanShuJianTi"), QStringLiteral("MaShanZheng"),
      QStringLiteral("ZCOOLKuaiLe"),        QStringLiteral("LXGWWenKaiLite"),      QStringLiteral("NotoSansSC")};

  struct Collaborators {
    std::shared_ptr<BeautifiedHandwritingRecognitionService> recognition;
    std::shared_ptr<CommandManager> commands;
    std::shared_ptr<BeautifiedHandwritingController> glyphs;
    std::shared_ptr<DocumentController> documents;
    std::shared_ptr<DrawController> strokes;
    std::shared_ptr<ModuleSettingRepos> settings = std::make_shared<ModuleSettingRepos>();
  };

  explicit RealtimeBeautifyControllerImpl(Collaborators collaborators);
  ~RealtimeBeautifyControllerImpl() override;

  // Loads the settings and starts watching strokes and opened documents.
  void onInit();
  // The settings load that onInit started.
  QCoro::Task<> settingsLoadedAsync();

  QCoro::Task<> setEnabledAsync(bool enabled) override;
  QCoro::Task<> setFontFamilyAsync(QString family) override;
  QCoro::Task<> setFontSizeAsync(double size) override;
  QCoro::Task<> setCharSpacingAsync(double ratio) override;
  QCoro::Task<> setUnifySizeAndSpacingAsync(bool flag) override;
  QCoro::Task<> saveSettingsAsync() override;
  void notifyWritingStarted(const QString& filePathName) override;
  void notifyWritingEnded(const QString& filePathName) override;

  // The settings document in its stored key order.
  tk::Json settingsMap() const;
  // Raises for a value of the wrong type.
  void _applySettingsFromMap(const tk::Json& map);

 private:
  QCoro::Task<> _loadSettingsAsync();
  void _setDefaultSettings();
  void _markEnabledTimestampForOpenedDocuments();
  void _clearRealtimeSession();
  void _handleDrawPathChange(const DrawPathChageInfo& change);
  void _scheduleBeautifyIfIdle(const QString& filePathName);
  void _cancelIdleTimer(const QString& filePathName);
  QCoro::Task<> _beautifyPendingPathsAsync(QString filePathName);
  // The glyphs of one line, empty when it gives none.
  QCoro::Task<std::vector<BeautifiedHandwritingGlyph>> _buildLinePreviewAsync(
      DrawPathList line, std::vector<BeautifiedHandwritingGlyph> runGlyphs);
  bool _isCurrentRun(const QString& filePathName, qint64 generation) const;

  Collaborators _c;
  ModuleSettingsDocument _settingsDocument;
  std::optional<tk::SharedTask<void>> _settingsLoad;
  std::map<QString, DrawPathList> _pendingPaths;
  std::map<QString, std::unique_ptr<QTimer>> _idleTimers;
  std::map<QString, qint64> _runGenerations;
  std::map<QString, qint64> _enabledAtMs;
  std::map<QString, int> _activeStrokeCounts;
  QStringList _openedFilePathNames;
  tk::Subscription _drawPathChangeWorker;
  tk::Subscription _openedDocumentsWorker;
};

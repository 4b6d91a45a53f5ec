#pragma once

#include "database/models/study_document.h"
#include "database/models/study_set.h"
#include "pages/study/document_layer_panel.h"
#include "pages/study/realtime_beautify_panel.h"
#include "pages/study/study_document_menu.h"
#include "base/route_pop_guard.h"
#include "services/pdf_document_export_options.h"
#include "toolkit/async/shared_task.h"
#include "toolkit/nav/route_settings.h"
#include "toolkit/rx/rx.h"
#include "toolkit/rx/subscription.h"
#include "toolkit/ui/frame_scheduler.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class CommandManager;
class DocumentController;
class PdfCardController;
class MindMapController;
class DocumentView;
class DocumentLayerController;
class DrawController;
class StudyDetailColumnsArea;
class StudyDetailTopBar;
class StudyDetailVisualController;
class CardsView;
class StudyTimerController;
class StudyTimerOverlay;
class StudyDocumentMenuActions;
class PdfDocumentExportService;
class PdfExportCancellationToken;
class PdfExportProgressDialog;

// The workspace of one open study set ("/study/detail"): the top bar over
// the document, mind-map and card columns, the floating study timer and the
// layer panel. A protected set whose password was not entered in this run
// is sent back without anything of it being loaded or shown. Leaving saves
// what tools still hold, then clears the undo history before the route and
// its controllers go; a back request only starts that leaving.
class QToolButton;

class StudyDetailPage : public QWidget, public RoutePopGuard {
 public:
  explicit StudyDetailPage(const tk::RouteSettings& route, QWidget* parent = nullptr);
  ~StudyDetailPage() override;

  static QColor topBarBackgroundColor(const QWidget& context);

  const StudySet& studySet() const { return _studySet; }
  bool isAccessDenied() const { return _accessDenied; }
  bool isLeaving() const { return _isLeaving; }
  bool canPop() const override { return _canPop || _accessDenied; }
  void onPopRefused() override;
  DocumentController& documents() const { return *_documents; }
  DocumentView* documentView() const { return _documentView; }
  CardsView* cardsView() const { return _cardsView; }
  DocumentLayerPanel* layerPanel() const { return _layerPanel; }
  StudyDetailTopBar* topBar() const { return _topBar; }

  void _toggleLayerPanel();
  void _showLayerPanel();
  void _hideLayerPanel();
  QCoro::Task<> _leaveStudyDetailAsync();
  QCoro::Task<> _showTimerSetupDialogAsync();
  QCoro::Task<> _requestCloseTimerAsync();
  QCoro::Task<> _showTimerCompletionIfNeededAsync();
  // Ends when the documents are read and the first page is painted.
  QCoro::Task<> openedAsync();
  // Opens the document list under the top bar's "文档列表" once the mind
  // maps are loaded; an open list is closed first.
  QCoro::Task<> _showDocumentListAsync();
  void _showDocumentDropDownMenu(QPoint globalAnchor);
  void _hideDocumentDropDownMenu();
  StudyDocumentMenu* documentMenu() const { return _documentMenuEntry; }
  QWidget* _buildRealtimeBeautifyToolbarEntry(QWidget* parent);
  void _toggleRealtimeBeautifyPanel();
  void _showRealtimeBeautifyPanel();
  void _hideRealtimeBeautifyPanel();
  RealtimeBeautifyPanel* beautifyPanel() const { return _beautifyPanelEntry; }

  // The export of a PDF document from the document menu: options, target
  // file, progress with a cancel for flattened exports, and the outcome.
  QCoro::Task<> _showPdfExportMenuAsync(StudyDocument document);
  QCoro::Task<> _exportPdfDocumentAsync(StudyDocument document, PdfDocumentExportOptions options);
  void _showPdfExportProgressDialog(const QString& aliasName, PdfDocumentExportMode mode);
  void _closePdfExportProgressDialog();
  void _updatePdfExportProgress(const QString& stage, double fraction);
  void _cancelPdfExport();
  PdfExportProgressDialog* pdfExportProgressDialog() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void _build();
  void _followActiveDocument();
  void _setDarkTheme(bool dark);
  void _showNotice(const QString& message);
  QCoro::Task<> _openAsync();
  // Tries the load of the mind maps a few times, telling the user of each
  // failure.
  QCoro::Task<> _loadMindMapsAsync();
  QCoro::Task<> _recordStudySetOpenedAsync();
  QCoro::Task<bool> _mergeLayerDownAsync(QString layerId);
  void _leaveRoute();
  void _sendAwayUnverified();
  void _placeLayerPanel();
  // The recogniser is asked for its capabilities while the user looks at
  // the first frame, so that the first written line does not wait for it.
  void _prewarmRecognitionAfterFirstFrame();

  StudySet _studySet;
  bool _accessDenied = false;
  std::shared_ptr<DrawController> _drawController;
  std::shared_ptr<DocumentLayerController> _documentLayerController;
  std::shared_ptr<StudyDetailVisualController> _visualController;
  std::shared_ptr<StudyTimerController> _studyTimerController;
  std::shared_ptr<CommandManager> _commandManager;
  std::shared_ptr<DocumentController> _documents;
  std::shared_ptr<PdfCardController> _cards;
  std::shared_ptr<MindMapController> _mindMaps;
  StudyDetailTopBar* _topBar = nullptr;
  StudyDetailColumnsArea* _columns = nullptr;
  DocumentView* _documentView = nullptr;
  CardsView* _cardsView = nullptr;
  QString _activeDocumentKey;
  StudyTimerOverlay* _timerOverlay = nullptr;
  QPointer<DocumentLayerPanel> _layerPanel;
  QPointer<StudyDocumentMenu> _documentMenuEntry;
  QPointer<RealtimeBeautifyPanel> _beautifyPanelEntry;
  QPointer<QWidget> _beautifyToolbarEntry;
  std::shared_ptr<StudyDocumentMenuActions> _documentMenuActions;
  std::shared_ptr<PdfDocumentExportService> _pdfExportService;
  std::shared_ptr<PdfExportCancellationToken> _pdfExportCancellationToken;
  QPointer<PdfExportProgressDialog> _pdfExportDialog;
  tk::Rx<double> _pdfExportProgress{0.0};
  tk::Rx<QString> _pdfExportStage{QStringLiteral("准备导出")};
  tk::Rx<bool> _isPdfExportCancelling{false};
  QWidget* _inputAbsorber = nullptr;
  bool _isLeaving = false;
  // Set only once leaving has saved everything.
  bool _canPop = false;
  bool _isDisposed = false;
  bool _isShowingTimerCompletion = false;
  bool _isAppResumed = true;
  std::optional<tk::SharedTask<void>> _opening;
  std::vector<tk::Subscription> _subscriptions;
  tk::FrameScheduler _frames{this};
};

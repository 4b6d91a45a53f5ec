#pragma once

#include "pages/study/pdf_export_thumbnail_cache.h"
#include "services/pdf_document_export_options.h"
#include "services/pdf_document_export_snapshot.h"
#include "toolkit/async/serial_queue.h"

#include <QCoroTask>
#include <QColor>
#include <QDialog>
#include <QPointer>

#include <functional>
#include <optional>
#include <set>

class PdfExportModeTile;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QStackedWidget;
class QStandardItemModel;
class QToolButton;
class ToolSettingSwitch;

// Asks how a document is exported: the kind of PDF, the file name, the
// pages (chosen on previews) and whether memory tapes are drawn. It has a
// settings view and a page view; in the page view the back action returns
// to the settings instead of closing. Its card lies on a dark barrier over
// the whole workspace; a press on the barrier is the back action.
class PdfExportModeDialog : public QDialog {
 public:
  using SnapshotLoader = std::function<QCoro::Task<PdfDocumentExportSnapshot>(bool keepTapes)>;
  using ThumbnailRenderer =
      std::function<QCoro::Task<QByteArray>(PdfDocumentExportSnapshot snapshot, PdfExportPageSnapshot page)>;
  static constexpr int settingsMaxWidth = 520;
  static constexpr int pagesMaxWidth = 780;
  static constexpr int pagesMaxHeight = 660;
  static inline const QColor barrierColor{0, 0, 0, 0x8A};

  PdfExportModeDialog(QWidget* parent, std::optional<int> currentPageNumber, const QString& aliasName,
                      SnapshotLoader loadSnapshot, ThumbnailRenderer renderThumbnail);
  ~PdfExportModeDialog() override;

  std::optional<PdfDocumentExportOptions> answer() const { return _answer; }

  // The name a field text stands for, trimmed and without a trailing
  // ".pdf" in any case; none when it is no valid file name.
  static std::optional<QString> exportFileNameOf(const QString& text);

  PdfDocumentExportMode mode() const { return _mode; }
  void setMode(PdfDocumentExportMode mode);
  void setKeepTapes(bool keep);
  bool isShowingPages() const;
  QCoro::Task<> _choosePages();
  void _submit();
  // The preview of a page: cached, or queued behind the renders asked for
  // before it.
  PdfExportThumbnailCache::Entry _thumbnail(int pageNumber);
  void togglePage(int pageNumber);
  void toggleAllPages();
  void applySelection();
  void backToSettings();
  const std::set<int>& workingSelection() const { return _workingSelection; }
  int renderedThumbnailCount() const { return _renderedThumbnails; }
  // Where the card lies, in the dialog's coordinates; the barrier is the
  // rest.
  QRect cardGeometry() const;

 protected:
  void reject() override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  // Over the area the workspace's overlays cover, wherever its window goes.
  void _coverWorkspace();
  // Centred, as wide as the view allows and, in the settings, as high as
  // they need.
  void _placeCard();
  QWidget* _buildSettings();
  QWidget* _buildPages();
  void _refresh();
  void _fitPageTiles();
  void _fillPageGrid();
  QCoro::Task<> _renderThumbnailAsync(int pageNumber, PdfExportThumbnailCache::Entry entry, quint64 generation);

  std::optional<int> _currentPageNumber;
  SnapshotLoader _loadSnapshot;
  ThumbnailRenderer _renderThumbnail;
  PdfDocumentExportMode _mode = PdfDocumentExportMode::editable;
  bool _keepTapes = false;
  bool _isLoadingPages = false;
  std::optional<QString> _errorText;
  std::optional<PdfDocumentExportSnapshot> _snapshot;
  std::optional<std::set<int>> _appliedSelection;
  std::set<int> _workingSelection;
  PdfExportThumbnailCache _thumbnails;
  tk::SerialQueue _thumbnailQueue;
  quint64 _generation = 0;
  int _renderedThumbnails = 0;
  std::optional<PdfDocumentExportOptions> _answer;

  QPointer<QWidget> _covered;
  QWidget* _card = nullptr;
  QStackedWidget* _views = nullptr;
  PdfExportModeTile* _editableTile = nullptr;
  PdfExportModeTile* _flattenedTile = nullptr;
  QLabel* _modeDescription = nullptr;
  QLineEdit* _fileName = nullptr;
  QLabel* _pageRangeValue = nullptr;
  QWidget* _pageRangeSpinner = nullptr;
  QPushButton* _pageRangeRow = nullptr;
  ToolSettingSwitch* _keepTapesSwitch = nullptr;
  QLabel* _error = nullptr;
  QPushButton* _exportButton = nullptr;
  QLabel* _pagesTitle = nullptr;
  QPushButton* _applyButton = nullptr;
  QPushButton* _allPagesToggle = nullptr;
  QListView* _pageGrid = nullptr;
  QStandardItemModel* _pageModel = nullptr;
};

// Opens the dialog and waits for its answer; none when it was closed.
QCoro::Task<std::optional<PdfDocumentExportOptions>> showPdfExportModeDialog(
    QWidget* context, std::optional<int> currentPageNumber, QString aliasName,
    PdfExportModeDialog::SnapshotLoader loadSnapshot, PdfExportModeDialog::ThumbnailRenderer renderThumbnail);

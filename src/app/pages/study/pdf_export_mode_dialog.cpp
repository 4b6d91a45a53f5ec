/*
 * Lets the user choose how a PDF is exported: the mode, the file name, whether tapes are kept, and
 * which pages. One card holds two stacked views, the settings and the page grid. Handlers change
 * the member state and then call _refresh, which rewrites both views from it. Opening the grid
 * loads a snapshot asynchronously; its tiles then ask for previews, which go through a queue, and
 * a generation counter makes outdated requests render nothing. Submitting stores the options in
 * _answer before accepting, so a rejected dialog leaves it empty.
 */
#include "pages/study/pdf_export_mode_dialog.h"

#include "utils/dialog_answer.h"
#include "pages/study/pdf_export_colors.h"
#include "pages/study/pdf_export_mode_tile.h"
#include "pages/study/pdf_export_page_tile_delegate.h"
#include "pages/study/pdf_export_spinner.h"
#include "pages/study/tool_setting_switch.h"
#include "pages/widgets/icon_glyph.h"
#include "theme/app_theme.h"
#include "toolkit/ui/overlay_host.h"
#include "toolkit/async/detach.h"
#include "toolkit/async/error_router.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QEvent>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

constexpr char32_t editNoteIcon = 0xE745;
constexpr char32_t imageIcon = 0xE3F4;
constexpr char32_t closeIcon = 0xE5CD;
constexpr char32_t chevronIcon = 0xE5CC;
constexpr char32_t backIcon = 0xE5C4;
constexpr int tileMaxWidth = 180;
// Width divided by height: a tile 180 wide is 281 high.
constexpr double tileRatio = 0.64;
constexpr int tileGapX = 14;
constexpr int tileGapY = 16;
// Kept free around the card, and the roundness of its corners.
constexpr int cardMargin = 16;
constexpr double cardRadius = 12;

// Removes one suffix in any letter case: "Notes.PDF" becomes "Notes", and "a.pdf.pdf" becomes
// "a.pdf".
QString withoutPdfSuffix(QString text) {
  if (text.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive)) text.chop(4);
  return text;
}

// The button's text is an icon glyph that says nothing to a screen reader, so the tip also serves
// as the accessible name.
QToolButton* iconButton(QWidget* parent, char32_t icon, const QString& tip, const QString& name) {
  auto* button = new QToolButton(parent);
  button->setObjectName(name);
  button->setFont(IconGlyph::font(20));
  button->setText(IconGlyph::text(icon));
  button->setToolTip(tip);
  button->setAccessibleName(tip);
  button->setAutoRaise(true);
  button->setCursor(Qt::PointingHandCursor);
  return button;
}

QLabel* titleLabel(QWidget* parent, const QString& text, const QString& name) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(name);
  QFont font = label->font();
  font.setPixelSize(17);
  font.setWeight(QFont::Bold);
  label->setFont(font);
  return label;
}

// The colours are written into the style sheet when the button is made; a later palette change
// does not reach them.
QPushButton* primaryButton(QWidget* parent, const QString& text, const QString& name, const PdfExportColors& colors) {
  auto* button = new QPushButton(text, parent);
  button->setObjectName(name);
  button->setCursor(Qt::PointingHandCursor);
  button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 8px; "
                                       "padding: 7px 20px; font-weight: 600; }"
                                       "QPushButton:disabled { background: %2; }")
                            .arg(colors.accent.name(), colors.neutral.name()));
  return button;
}

}  // namespace

PdfExportModeDialog::PdfExportModeDialog(QWidget* parent, std::optional<int> currentPageNumber,
                                         const QString& aliasName, SnapshotLoader loadSnapshot,
                                         ThumbnailRenderer renderThumbnail)
    : QDialog(parent),
      _currentPageNumber(currentPageNumber),
      _loadSnapshot(std::move(loadSnapshot)),
      _renderThumbnail(std::move(renderThumbnail)) {
  setObjectName(QStringLiteral("pdf_export_mode_dialog"));
  // A window of its own: the workspace's theme does not reach it by itself.
  if (parent) AppTheme::apply(*this, AppTheme::isDarkAt(*parent));
  setWindowTitle(QStringLiteral("导出 PDF"));
  setModal(true);
  // The window is the barrier; only the card is drawn solid.
  setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
  setAttribute(Qt::WA_TranslucentBackground);
  setAutoFillBackground(false);
  _card = new QWidget(this);
  _card->setObjectName(QStringLiteral("pdf_export_card"));
  auto* column = new QVBoxLayout(_card);
  column->setContentsMargins(0, 0, 0, 0);
  _views = new QStackedWidget(_card);
  column->addWidget(_views);
  // The order fixes the stack indexes: 0 is the settings and 1 the pages, which isShowingPages
  // relies on. Both are built after the theme is applied, since they read palette() while
  // building, and before _refresh, which touches widgets of both.
  _views->addWidget(_buildSettings());
  _views->addWidget(_buildPages());
  _fileName->setText(withoutPdfSuffix(aliasName));
  _refresh();
  if (parent) {
    // Both the area and its window are watched: the area reports its own size changes, but moving
    // the window shifts the area on the screen without a move event for the area itself.
    _covered = &tk::OverlayHost::coveredArea(*parent);
    _covered->installEventFilter(this);
    _covered->window()->installEventFilter(this);
  }
  _coverWorkspace();
}

PdfExportModeDialog::~PdfExportModeDialog() {
  // Queued previews of a closed dialog render nothing.
  ++_generation;
}

// Lays the dialog over the workspace area. The dialog is a window of its own, so the area's corner
// is mapped to screen coordinates: an area of 900 x 600 that starts at (100, 140) on the screen
// gives exactly that rectangle.
void PdfExportModeDialog::_coverWorkspace() {
  if (!_covered) {
    // With no area to cover, the window is just large enough for the settings card and its margin
    // on each side.
    resize(settingsMaxWidth + 2 * cardMargin, _views->sizeHint().height() + 2 * cardMargin);
    return;
  }
  setGeometry(QRect(_covered->mapToGlobal(QPoint()), _covered->size()));
}

QRect PdfExportModeDialog::cardGeometry() const { return _card->geometry(); }

// Centres the card and limits it to the window less the margin on each side, so a 400-wide window
// leaves at most 368. The page view takes its maximum height where there is room, while the
// settings take only what they need. max(1, ...) keeps the size positive in a tiny window.
void PdfExportModeDialog::_placeCard() {
  const QSize room = size() - QSize(2 * cardMargin, 2 * cardMargin);
  const bool pages = isShowingPages();
  const int width = std::max(1, std::min(pages ? pagesMaxWidth : settingsMaxWidth, room.width()));
  const QWidget* shown = _views->currentWidget();
  // The wrapping error label makes the settings' height depend on their width, so the height is
  // asked for at the chosen width rather than taken from the size hint.
  const int needed = shown->hasHeightForWidth() ? shown->heightForWidth(width) : shown->sizeHint().height();
  const int height = std::max(1, std::min(pages ? pagesMaxHeight : needed, room.height()));
  _card->setGeometry(QRect(QPoint((this->width() - width) / 2, (this->height() - height) / 2), QSize(width, height)));
  // The dialog paints the card's background itself, so a moved card needs the whole window
  // repainted.
  update();
}

// The workspace may have moved since construction, so the area is covered again. The card is
// placed explicitly because an unchanged size brings no resize event.
void PdfExportModeDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  _coverWorkspace();
  _placeCard();
}

void PdfExportModeDialog::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  _placeCard();
}

void PdfExportModeDialog::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.fillRect(rect(), barrierColor);
  painter.setPen(Qt::NoPen);
  painter.setBrush(palette().color(QPalette::Window));
  painter.drawRoundedRect(QRectF(_card->geometry()), cardRadius, cardRadius);
}

// Presses on the card that no child takes also arrive here and are ignored. A press outside goes
// through reject(), so in the page view it returns to the settings instead of closing the dialog.
void PdfExportModeDialog::mousePressEvent(QMouseEvent* event) {
  if (!_card->geometry().contains(event->position().toPoint())) reject();
}

// Builds the widgets and their connections only; the texts and states that vary are left to
// _refresh. The colours are fixed here from the palette of the moment.
QWidget* PdfExportModeDialog::_buildSettings() {
  const PdfExportColors colors(palette());
  auto* view = new QWidget(this);
  view->setObjectName(QStringLiteral("pdf_export_settings"));
  auto* column = new QVBoxLayout(view);
  column->setContentsMargins(22, 18, 22, 18);
  column->setSpacing(12);

  auto* header = new QHBoxLayout;
  header->addWidget(titleLabel(view, QStringLiteral("导出 PDF"), QStringLiteral("pdf_export_title")));
  header->addStretch();
  auto* close = iconButton(view, closeIcon, QStringLiteral("关闭"), QStringLiteral("pdf_export_close"));
  connect(close, &QToolButton::clicked, this, &QDialog::reject);
  header->addWidget(close);
  column->addLayout(header);

  auto* tiles = new QHBoxLayout;
  tiles->setSpacing(12);
  _editableTile = new PdfExportModeTile(view, PdfDocumentExportMode::editable, QStringLiteral("可编辑 PDF"), editNoteIcon);
  _editableTile->setObjectName(QStringLiteral("pdf_export_mode_editable"));
  _flattenedTile =
      new PdfExportModeTile(view, PdfDocumentExportMode::flattened, QStringLiteral("不可编辑 PDF（图片）"), imageIcon);
  _flattenedTile->setObjectName(QStringLiteral("pdf_export_mode_flattened"));
  for (PdfExportModeTile* tile : {_editableTile, _flattenedTile}) {
    tiles->addWidget(tile);
    // setMode refreshes both tiles from _mode, so one is always chosen, and a click on the chosen
    // tile leaves it chosen.
    connect(tile, &QAbstractButton::clicked, this, [this, tile] { setMode(tile->mode()); });
  }
  column->addLayout(tiles);
  _modeDescription = new QLabel(view);
  _modeDescription->setObjectName(QStringLiteral("pdf_export_mode_description"));
  _modeDescription->setStyleSheet(QStringLiteral("color: %1;").arg(colors.secondaryText.name()));
  column->addWidget(_modeDescription);

  column->addWidget(new QLabel(QStringLiteral("文件名"), view));
  auto* nameFrame = new QFrame(view);
  nameFrame->setObjectName(QStringLiteral("pdf_export_file_name_frame"));
  // The field is styled with its frame: under a style sheet it would take
  // the application's colours rather than the theme's.
  nameFrame->setStyleSheet(QStringLiteral("#pdf_export_file_name_frame { border: 1px solid %1; border-radius: 8px; "
                                          "background: %2; }"
                                          "#pdf_export_file_name_frame QLineEdit { background: transparent; color: %3; }")
                               .arg(colors.neutral.name(), colors.surface.name(), colors.text.name()));
  auto* nameRow = new QHBoxLayout(nameFrame);
  nameRow->setContentsMargins(10, 4, 10, 4);
  _fileName = new QLineEdit(nameFrame);
  _fileName->setObjectName(QStringLiteral("pdf_export_file_name"));
  _fileName->setFrame(false);
  connect(_fileName, &QLineEdit::returnPressed, this, &PdfExportModeDialog::_submit);
  nameRow->addWidget(_fileName, 1);
  auto* suffix = new QLabel(QStringLiteral(".pdf"), nameFrame);
  suffix->setStyleSheet(QStringLiteral("color: %1;").arg(colors.secondaryText.name()));
  nameRow->addWidget(suffix);
  column->addWidget(nameFrame);

  auto* card = new QFrame(view);
  card->setObjectName(QStringLiteral("pdf_export_options_card"));
  card->setStyleSheet(QStringLiteral("#pdf_export_options_card { background: %1; border-radius: 10px; }"
                                     "#pdf_export_options_card QPushButton { text-align: left; border: none; "
                                     "background: transparent; padding: 10px 12px; color: %2; }")
                          .arg(colors.card.name(), colors.text.name()));
  auto* rows = new QVBoxLayout(card);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(0);
  _pageRangeRow = new QPushButton(QStringLiteral("页面范围"), card);
  _pageRangeRow->setObjectName(QStringLiteral("pdf_export_page_range"));
  _pageRangeRow->setCursor(Qt::PointingHandCursor);
  // The layout sits inside the button so that the value, chevron and spinner appear in the row.
  // Labels ignore mouse presses, so a click on them still reaches the button.
  auto* rangeRight = new QHBoxLayout(_pageRangeRow);
  rangeRight->setContentsMargins(12, 0, 8, 0);
  rangeRight->addStretch();
  _pageRangeValue = new QLabel(_pageRangeRow);
  _pageRangeValue->setObjectName(QStringLiteral("pdf_export_page_range_value"));
  _pageRangeValue->setStyleSheet(QStringLiteral("color: %1;").arg(colors.secondaryText.name()));
  rangeRight->addWidget(_pageRangeValue);
  auto* chevron = new QLabel(IconGlyph::text(chevronIcon), _pageRangeRow);
  chevron->setFont(IconGlyph::font(18));
  rangeRight->addWidget(chevron);
  _pageRangeSpinner = new PdfExportSpinner(_pageRangeRow);
  rangeRight->addWidget(_pageRangeSpinner);
  connect(_pageRangeRow, &QPushButton::clicked, this,
          [this] { tk::detach(_choosePages(), QStringLiteral("loading the pages to export")); });
  rows->addWidget(_pageRangeRow);
  auto* tapesRow = new QPushButton(QStringLiteral("保留胶带"), card);
  tapesRow->setObjectName(QStringLiteral("pdf_export_keep_tapes"));
  tapesRow->setCursor(Qt::PointingHandCursor);
  auto* tapesRight = new QHBoxLayout(tapesRow);
  tapesRight->setContentsMargins(12, 0, 10, 0);
  tapesRight->addStretch();
  _keepTapesSwitch = new ToolSettingSwitch(tapesRow);
  _keepTapesSwitch->setObjectName(QStringLiteral("pdf_export_keep_tapes_switch"));
  _keepTapesSwitch->setAccessibleName(QStringLiteral("保留胶带"));
  tapesRight->addWidget(_keepTapesSwitch);
  // The row and the switch inside it are two ways to the same state: a click on the row flips
  // _keepTapes, while the switch reports its own new position.
  connect(tapesRow, &QPushButton::clicked, this, [this] { setKeepTapes(!_keepTapes); });
  connect(_keepTapesSwitch, &QAbstractButton::toggled, this, [this](bool on) { setKeepTapes(on); });
  rows->addWidget(tapesRow);
  column->addWidget(card);

  _error = new QLabel(view);
  _error->setObjectName(QStringLiteral("pdf_export_error"));
  _error->setWordWrap(true);
  _error->setStyleSheet(QStringLiteral("color: %1;").arg(colors.error.name()));
  column->addWidget(_error);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  auto* cancel = new QPushButton(QStringLiteral("取消"), view);
  cancel->setObjectName(QStringLiteral("pdf_export_cancel"));
  cancel->setFlat(true);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  _exportButton = primaryButton(view, QStringLiteral("导出"), QStringLiteral("pdf_export_submit"), colors);
  connect(_exportButton, &QPushButton::clicked, this, &PdfExportModeDialog::_submit);
  buttons->addWidget(cancel);
  buttons->addWidget(_exportButton);
  column->addLayout(buttons);
  return view;
}

// Builds the grid view with an empty model. The pages are added by _fillPageGrid once a snapshot
// has loaded.
QWidget* PdfExportModeDialog::_buildPages() {
  const PdfExportColors colors(palette());
  auto* view = new QWidget(this);
  view->setObjectName(QStringLiteral("pdf_export_pages"));
  auto* column = new QVBoxLayout(view);
  column->setContentsMargins(18, 14, 18, 14);
  column->setSpacing(10);
  auto* header = new QHBoxLayout;
  auto* back = iconButton(view, backIcon, QStringLiteral("返回导出设置"), QStringLiteral("pdf_export_pages_back"));
  connect(back, &QToolButton::clicked, this, &PdfExportModeDialog::backToSettings);
  header->addWidget(back);
  _pagesTitle = titleLabel(view, {}, QStringLiteral("pdf_export_pages_title"));
  header->addWidget(_pagesTitle);
  header->addStretch();
  _applyButton = primaryButton(view, QStringLiteral("应用"), QStringLiteral("pdf_export_pages_apply"), colors);
  connect(_applyButton, &QPushButton::clicked, this, &PdfExportModeDialog::applySelection);
  header->addWidget(_applyButton);
  column->addLayout(header);

  _pageModel = new QStandardItemModel(this);
  _pageGrid = new QListView(view);
  _pageGrid->setObjectName(QStringLiteral("pdf_export_page_grid"));
  _pageGrid->setViewMode(QListView::IconMode);
  _pageGrid->setResizeMode(QListView::Adjust);
  _pageGrid->setMovement(QListView::Static);
  _pageGrid->setUniformItemSizes(true);
  // The view's own selection is off, because the chosen pages live in _workingSelection and the
  // delegate asks for them there.
  _pageGrid->setSelectionMode(QAbstractItemView::NoSelection);
  _pageGrid->setFrameShape(QFrame::NoFrame);
  _pageGrid->setModel(_pageModel);
  // The delegate pulls its data through these callbacks at the time it needs it, so the model
  // items carry little more than a page number, and a repaint is enough to show a new selection or
  // a finished preview.
  auto* delegate = new PdfExportPageTileDelegate(
      _pageGrid, {.thumbnail = [this](int page) { return _thumbnail(page); },
                  .isSelected = [this](int page) { return _workingSelection.contains(page); },
                  .currentPageNumber = _currentPageNumber});
  _pageGrid->setItemDelegate(delegate);
  _pageGrid->viewport()->installEventFilter(this);
  // Needs the delegate already set, since _fitPageTiles casts the grid's delegate to
  // PdfExportPageTileDelegate.
  _fitPageTiles();
  connect(_pageGrid, &QListView::clicked, this, [this](const QModelIndex& index) {
    togglePage(index.data(PdfExportPageTileDelegate::pageNumberRole).toInt());
  });
  column->addWidget(_pageGrid, 1);
  auto* footer = new QHBoxLayout;
  footer->addStretch();
  _allPagesToggle = new QPushButton(view);
  _allPagesToggle->setObjectName(QStringLiteral("pdf_export_pages_all"));
  _allPagesToggle->setFlat(true);
  _allPagesToggle->setCursor(Qt::PointingHandCursor);
  connect(_allPagesToggle, &QPushButton::clicked, this, &PdfExportModeDialog::toggleAllPages);
  footer->addWidget(_allPagesToggle);
  column->addLayout(footer);
  return view;
}

void PdfExportModeDialog::setMode(PdfDocumentExportMode mode) {
  _mode = mode;
  _refresh();
}

// The early return also ends the round trip between the switch and the state.
void PdfExportModeDialog::setKeepTapes(bool keep) {
  if (_keepTapes == keep) return;
  _keepTapes = keep;
  _refresh();
}

bool PdfExportModeDialog::isShowingPages() const { return _views->currentIndex() == 1; }

// Brings every changing widget of both views in line with the members. A method that changes that
// state calls this afterwards, or the dialog would go on showing the old values.
void PdfExportModeDialog::_refresh() {
  const bool editable = _mode == PdfDocumentExportMode::editable;
  _editableTile->setChecked(editable);
  _flattenedTile->setChecked(!editable);
  _modeDescription->setText(editable ? QStringLiteral("保留文本、图片与笔迹结构，便于继续编辑")
                                     : QStringLiteral("将每页合成为图片，固定最终呈现效果"));
  _pageRangeValue->setText(_appliedSelection
                               ? QStringLiteral("已选 %1 页").arg(_appliedSelection->size())
                               : QStringLiteral("全部页面"));
  _pageRangeValue->setVisible(!_isLoadingPages);
  _pageRangeSpinner->setVisible(_isLoadingPages);
  _pageRangeRow->setEnabled(!_isLoadingPages);
  {
    // The switch is connected through toggled, which setChecked emits too; blocking it keeps a
    // display update from being taken for a user's change.
    const QSignalBlocker quiet(_keepTapesSwitch);
    _keepTapesSwitch->setChecked(_keepTapes);
  }
  _error->setVisible(_errorText.has_value());
  _error->setText(_errorText.value_or(QString()));
  _exportButton->setEnabled(!_isLoadingPages);
  const int pageCount = _snapshot ? int(_snapshot->pages.size()) : 0;
  _pagesTitle->setText(QStringLiteral("已选择 %1/%2").arg(_workingSelection.size()).arg(pageCount));
  _applyButton->setEnabled(!_workingSelection.empty());
  // An empty document has 0 of 0 pages selected, which must not count as all of them; hence the
  // check on pageCount.
  const bool all = pageCount > 0 && int(_workingSelection.size()) == pageCount;
  _allPagesToggle->setText((all ? QStringLiteral("✓ ") : QString()) + QStringLiteral("全部页面"));
  _allPagesToggle->setAccessibleName(QStringLiteral("全部页面"));
  // The tiles read the selection while painting, so the grid has to be repainted when it changes.
  _pageGrid->viewport()->update();
  // Showing or hiding the error changes the height the settings need, and a switch of view changes
  // the card's limits.
  _placeCard();
}

// Loads the snapshot and moves on to the page grid. While it runs, the range row shows a spinner
// and both the row and the export button are disabled. On failure the settings stay in view with
// an error text, and another click on the row tries again.
QCoro::Task<> PdfExportModeDialog::_choosePages() {
  if (_isLoadingPages) co_return;
  // The dialog can be destroyed while the load is awaited. After the await, self must be checked
  // before a member is touched.
  QPointer<PdfExportModeDialog> self(this);
  if (QWidget* focused = focusWidget()) focused->clearFocus();
  _isLoadingPages = true;
  _errorText.reset();
  _refresh();
  try {
    PdfDocumentExportSnapshot snapshot = co_await _loadSnapshot(_keepTapes);
    if (!self) co_return;
    // Previews requested for the previous snapshot are now outdated. Clearing the cache also drops
    // entries whose rendering was skipped, so their pages are asked for afresh.
    ++_generation;
    _thumbnails.clear();
    _snapshot = std::move(snapshot);
    _workingSelection.clear();
    // The grid starts from the last applied choice, or from every page if none was applied. It
    // edits this copy, so going back without applying leaves the applied choice alone.
    if (_appliedSelection) _workingSelection = *_appliedSelection;
    else
      for (const PdfExportPageSnapshot& page : _snapshot->pages) _workingSelection.insert(page.pageNumber);
    _fillPageGrid();
    _views->setCurrentIndex(1);
  } catch (...) {
    qWarning().noquote() << QStringLiteral("加载 PDF 导出页面失败：") + tk::ErrorRouter::describe(std::current_exception());
    if (self) _errorText = QStringLiteral("页面加载失败，请重新点击页面范围重试");
  }
  if (!self) co_return;
  // Reached after success and failure alike, so the row and the export button are enabled again in
  // both cases.
  _isLoadingPages = false;
  _refresh();
}

// Refits the tiles when the grid's viewport is resized and follows the workspace when it moves or
// changes size. The events are only observed; they still go on to their own widgets.
bool PdfExportModeDialog::eventFilter(QObject* watched, QEvent* event) {
  if (_pageGrid && watched == _pageGrid->viewport() && event->type() == QEvent::Resize) _fitPageTiles();
  const bool workspaceMoved = event->type() == QEvent::Resize || event->type() == QEvent::Move;
  if (_covered && workspaceMoved && (watched == _covered || watched == _covered->window())) _coverWorkspace();
  return QDialog::eventFilter(watched, event);
}

// Each row is filled edge to edge with as many columns as keep the tiles at
// most their widest.
void PdfExportModeDialog::_fitPageTiles() {
  const int width = std::max(1, _pageGrid->viewport()->width());
  // Rounding up keeps the tiles within their maximum. A viewport 640 wide gives ceil(640 / 194) =
  // 4 columns, cells of 160, tiles of 146 x 228 and a grid size of 160 x 244.
  const int columns = std::max(1, int(std::ceil(double(width) / (tileMaxWidth + tileGapX))));
  const int cellWidth = width / columns;
  const int tileWidth = std::max(1, cellWidth - tileGapX);
  const QSize tile(tileWidth, int(tileWidth / tileRatio));
  // A resize that leaves the cell size as it was triggers no new layout.
  if (_pageGrid->gridSize() == tile + QSize(tileGapX, tileGapY)) return;
  static_cast<PdfExportPageTileDelegate*>(_pageGrid->itemDelegate())->setTileSize(tile);
  _pageGrid->setGridSize(tile + QSize(tileGapX, tileGapY));
}

// Needs a loaded snapshot, which _choosePages has stored just before the call. Clearing first
// removes the tiles of an earlier load.
void PdfExportModeDialog::_fillPageGrid() {
  _pageModel->clear();
  for (const PdfExportPageSnapshot& page : _snapshot->pages) {
    auto* item = new QStandardItem;
    item->setData(page.pageNumber, PdfExportPageTileDelegate::pageNumberRole);
    item->setData(QStringLiteral("第 %1 页").arg(page.pageNumber), Qt::AccessibleTextRole);
    item->setEditable(false);
    _pageModel->appendRow(item);
  }
}

// Returns at once with whatever is known of the preview. The first request for a page starts the
// rendering and returns an entry without an image yet; the same shared entry is filled in later.
PdfExportThumbnailCache::Entry PdfExportModeDialog::_thumbnail(int pageNumber) {
  if (PdfExportThumbnailCache::Entry cached = _thumbnails.find(pageNumber)) return cached;
  auto entry = std::make_shared<PdfExportThumbnailCache::Thumbnail>();
  // The entry is cached before rendering starts, so repaints in the meantime find it and do not
  // queue the page again.
  _thumbnails.add(pageNumber, entry);
  tk::detach(_renderThumbnailAsync(pageNumber, entry, _generation), QStringLiteral("rendering an export preview"));
  return entry;
}

// Waits for a turn in the queue, renders the page and fills in the entry. The entry is shared, so
// it can be written even if the cache has been cleared or the dialog is gone. The generation is
// the one current when the preview was requested.
QCoro::Task<> PdfExportModeDialog::_renderThumbnailAsync(int pageNumber, PdfExportThumbnailCache::Entry entry,
                                                         quint64 generation) {
  QPointer<PdfExportModeDialog> self(this);
  using State = PdfExportThumbnailCache::Thumbnail::State;
  try {
    const QByteArray png = co_await _thumbnailQueue.run([self, generation, pageNumber]() -> QCoro::Task<QByteArray> {
      // Checked when the job's turn comes, not when it was queued: a dialog that is gone, a return
      // to the settings or a newer generation makes the job give empty bytes instead of rendering.
      if (!self || !self->isShowingPages() || self->_generation != generation || !self->_snapshot) co_return {};
      const auto page = std::ranges::find(self->_snapshot->pages, pageNumber, &PdfExportPageSnapshot::pageNumber);
      if (page == self->_snapshot->pages.end()) co_return {};
      ++self->_renderedThumbnails;
      co_return co_await self->_renderThumbnail(*self->_snapshot, *page);
    });
    // Empty or unreadable bytes decode to a null image, so a skipped job ends as empty and not as
    // failed.
    entry->image = QImage::fromData(png, "PNG");
    entry->state = entry->image.isNull() ? State::empty : State::ready;
  } catch (const tk::CancelledError&) {
    // A cancelled job is no failure: the entry keeps its state and nothing is logged.
    co_return;
  } catch (...) {
    qWarning().noquote() << QStringLiteral("PDF 页面预览失败：") + tk::ErrorRouter::describe(std::current_exception());
    entry->state = State::failed;
  }
  // Makes the tiles paint again and pick up the entry's new state.
  if (self && self->_pageGrid) self->_pageGrid->viewport()->update();
}

void PdfExportModeDialog::togglePage(int pageNumber) {
  // erase returns 0 when the page was not selected, and only then is it inserted.
  if (!_workingSelection.erase(pageNumber)) _workingSelection.insert(pageNumber);
  _refresh();
}

// With 3 of 12 pages selected this adds the other 9; with all 12 selected it clears them, and
// _refresh then disables the apply button.
void PdfExportModeDialog::toggleAllPages() {
  if (!_snapshot) return;
  if (_workingSelection.size() == _snapshot->pages.size() && !_snapshot->pages.empty()) {
    _workingSelection.clear();
  } else {
    for (const PdfExportPageSnapshot& page : _snapshot->pages) _workingSelection.insert(page.pageNumber);
  }
  _refresh();
}

// A full selection is stored as none, which stands for all pages: 12 of 12 resets
// _appliedSelection and the range row reads "全部页面", while 3 of 12 keeps those three numbers. An
// empty selection is refused.
void PdfExportModeDialog::applySelection() {
  if (_workingSelection.empty() || !_snapshot) return;
  if (_workingSelection.size() == _snapshot->pages.size()) _appliedSelection.reset();
  else _appliedSelection = _workingSelection;
  backToSettings();
}

void PdfExportModeDialog::backToSettings() {
  // The view changes before _refresh, because _placeCard sizes the card for the view that is
  // current.
  _views->setCurrentIndex(0);
  _refresh();
}

void PdfExportModeDialog::reject() {
  // Back, Escape and the close of the page view return to the settings.
  if (isShowingPages()) return backToSettings();
  // Only a real close gets here; previews still queued then render nothing.
  ++_generation;
  QDialog::reject();
}

// Gives the name without its suffix, or none if it cannot be used. " report.pdf " gives "report",
// and ".pdf" gives none because nothing is left. Path separators, control characters and a
// trailing dot are refused too.
std::optional<QString> PdfExportModeDialog::exportFileNameOf(const QString& text) {
  // The second trim removes blanks that stood before the suffix, as in "report .pdf".
  const QString name = withoutPdfSuffix(text.trimmed()).trimmed();
  static const QRegularExpression forbidden(QStringLiteral(R"([<>:"/\\|?*\x{0000}-\x{001F}])"));
  if (name.isEmpty() || name == QStringLiteral(".") || name == QStringLiteral("..") || name.contains(forbidden) ||
      name.endsWith(QLatin1Char('.')))
    return std::nullopt;
  return name;
}

// Runs for the export button and for Return in the name field. The button is disabled during a
// load but the field is not, hence the check. An invalid name shows the error and keeps the dialog
// open.
void PdfExportModeDialog::_submit() {
  if (_isLoadingPages) return;
  const std::optional<QString> name = exportFileNameOf(_fileName->text());
  if (!name) {
    _errorText = QStringLiteral("请输入有效的文件名，勿包含路径或特殊字符");
    _refresh();
    return;
  }
  // Left empty when no selection is applied, which means all pages.
  std::optional<std::vector<int>> pages;
  if (_appliedSelection) pages = std::vector<int>(_appliedSelection->begin(), _appliedSelection->end());
  // The suffix was removed for checking and is added back here, so the name ends in exactly one
  // ".pdf" even if the user typed it. The answer must be set before accept() finishes the dialog.
  _answer = PdfDocumentExportOptions{_mode, _keepTapes, *name + QStringLiteral(".pdf"), std::move(pages)};
  ++_generation;
  accept();
}

// Opens the dialog over context and waits for its answer, which is none unless _submit has run.
// The name and the callbacks are taken by value, so the coroutine holds its own copies.
QCoro::Task<std::optional<PdfDocumentExportOptions>> showPdfExportModeDialog(
    QWidget* context, std::optional<int> currentPageNumber, QString aliasName,
    PdfExportModeDialog::SnapshotLoader loadSnapshot, PdfExportModeDialog::ThumbnailRenderer renderThumbnail) {
  auto* dialog = new PdfExportModeDialog(context, currentPageNumber, aliasName, std::move(loadSnapshot),
                                         std::move(renderThumbnail));
  co_return co_await awaitDialogAnswerAsync(dialog, &PdfExportModeDialog::answer);
}

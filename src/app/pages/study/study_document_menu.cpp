/*
 * Shows a drop-down card of documents and, from two up, mind maps, whose rows are rebuilt from the
 * controllers rather than patched. A revision from either controller leads to a comparison of
 * content keys, and a changed key reaches _build, which makes a fresh content widget and places
 * the card. Actions that open a dialog run through _runSuspendedAsync, which hides the card and
 * brings it back. A reorder drag moves widgets only and blocks rebuilds until the drop, which
 * writes the new order through the document controller.
 */
#include "pages/study/study_document_menu.h"

#include "controllers/document_controller.h"
#include "controllers/mind_map_controller.h"
#include "controllers/study_detail_visual_controller.h"
#include "pages/study/study_detail_icon.h"
#include "pages/study/study_detail_night_palette.h"
#include "pages/study/study_detail_shadow.h"
#include "pages/study/study_document_drag.h"
#include "pages/study/study_document_menu_actions.h"
#include "pages/study/study_document_menu_row.h"
#include "pages/study/state_machine/toolbar_tap_barrier.h"
#include "pages/widgets/text_color.h"
#include "toolkit/async/detach.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int kMinWidth = 280;
constexpr int kMaxWidth = 340;
constexpr int kRowSpacing = 6;
constexpr int kPadding = 10;

QString documentRowName(const QString& filePathName) { return QStringLiteral("document_menu_row:") + filePathName; }

}  // namespace

// documents is used without a check and must be set; mindMaps, visual, exportDocument and close
// may be left empty. The overlay is the parent and also supplies the palette and the coordinates.
StudyDocumentMenu::StudyDocumentMenu(QWidget& overlay, Services services)
    : QWidget(&overlay), _services(std::move(services)), _overlay(overlay) {
  setObjectName(QStringLiteral("document_menu"));
  setAttribute(Qt::WA_StyledBackground, false);
  applyStudyDetailShadow(*this, 12, 4, 60);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(kPadding, 0, kPadding, 0);
  layout->setSpacing(0);
  auto* header = new QWidget(this);
  header->setFixedHeight(headerHeight);
  auto* headerRow = new QHBoxLayout(header);
  headerRow->setContentsMargins(2, 0, 0, 0);
  _title = new QLabel(QStringLiteral("文档列表"), header);
  QFont titleFont = _title->font();
  titleFont.setWeight(QFont::DemiBold);
  _title->setFont(titleFont);
  _manageButton = new QPushButton(header);
  _manageButton->setObjectName(QStringLiteral("document_menu_manage"));
  _manageButton->setFlat(true);
  _manageButton->setCursor(Qt::PointingHandCursor);
  connect(_manageButton, &QPushButton::clicked, this, [this] { setManaging(!_managing); });
  headerRow->addWidget(_title, 1);
  headerRow->addWidget(_manageButton);
  layout->addWidget(header);
  _scroll = new QScrollArea(this);
  _scroll->setObjectName(QStringLiteral("document_menu_scroll"));
  _scroll->setFrameShape(QFrame::NoFrame);
  _scroll->setWidgetResizable(true);
  _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  _scroll->viewport()->setAutoFillBackground(false);
  layout->addWidget(_scroll);

  const auto follow = [this](qint64) { _rebuildIfChanged(); };
  _subscriptions.push_back(_services.documents->stateRevision.subscribe(follow));
  if (_services.mindMaps) _subscriptions.push_back(_services.mindMaps->mindMapListRevision().subscribe(follow));
  // A dialog of the list is modal, so a press while it is open never gets here.
  _outsidePress = std::make_unique<ToolbarTapBarrier>(
      *this,
      [this] {
        // While suspended, the hidden list still waits for its dialog, so a press must not close
        // it.
        if (!_suspended && _services.close) _services.close();
      },
      ToolbarTapBarrier::Trigger::press);
  _build();
}

// Defined here, where ToolbarTapBarrier is complete, because the unique_ptr member must be able to
// delete it.
StudyDocumentMenu::~StudyDocumentMenu() = default;

// Centres the card under the anchor, then pulls it in from the right edge and last from the left,
// so the left margin wins in a narrow window. With a window 1200 wide and the anchor at (1100,
// 50), the width is 340 and left starts at 930; the right edge, 1270, is past 1185, so left
// becomes 845 and top 60.
QRect StudyDocumentMenu::placement(QSize window, QPoint anchor, int contentHeight) {
  const int width = qBound(kMinWidth, window.width() - 24, kMaxWidth);
  int left = anchor.x() - width / 2;
  if (left + width > window.width() - 15) left = window.width() - 15 - width;
  if (left < 12) left = 12;
  return QRect(left, anchor.y() + 10, width, contentHeight);
}

// Moving 0 to 2 turns A, B, C into B, C, A. An index out of range, or an empty list, gives the
// order back unchanged.
QStringList StudyDocumentMenu::movedOrder(QStringList order, int from, int to) {
  if (from < 0 || from >= order.size() || to < 0 || to >= order.size()) return order;
  order.move(from, to);
  return order;
}

void StudyDocumentMenu::showBelow(QPoint globalAnchor) {
  _anchor = window()->mapFromGlobal(globalAnchor);
  _place();
  show();
  raise();
}

void StudyDocumentMenu::setManaging(bool managing) {
  _managing = managing;
  refresh();
}

// A content key is never empty, since it starts with the mode, so clearing the shown one forces a
// build unless a row is being dragged.
void StudyDocumentMenu::refresh() {
  _shownKey.clear();
  _rebuildIfChanged();
}

void StudyDocumentMenu::_rebuildIfChanged() {
  // The documents' state changes with every viewport move; the rows only
  // when what they show does.
  const QString key = _contentKey();
  // A rebuild deletes the row widgets, so it must wait while one is held by the pointer. _shownKey
  // stays as it was then, and a check after the drop still sees the difference.
  if (key == _shownKey || _reorderFrom >= 0) return;
  _shownKey = key;
  _build();
}

// Joins the mode, the active document, paths and names, and the mark of the current map. Anything
// else a row is to follow has to be added, or its change alone causes no rebuild.
QString StudyDocumentMenu::_contentKey() const {
  QStringList parts{_managing ? QStringLiteral("manage") : QStringLiteral("normal")};
  const auto active = _services.documents->activatedDocument();
  parts << (active ? active->filePathName : QString());
  for (const StudyDocument& document : _services.documents->documents()) parts << document.filePathName << document.aliasName;
  if (_services.mindMaps) {
    for (const MindMap& map : _services.mindMaps->mindMapList()) {
      parts << map.id << map.name << (_services.mindMaps->isCurrentMindMap(map.id) ? QStringLiteral("*") : QString());
    }
  }
  // The control character keeps neighbours apart: without it, "ab" with "c" and "a" with "bc"
  // would give the same key.
  return parts.join(QChar(0x1F));
}

// Hands a whole new content widget to the scroll area, which deletes the one before it along with
// its rows and their callbacks.
void StudyDocumentMenu::_build() {
  const StudyDetailNightPalette& colors = StudyDetailNightPalette::of(_overlay);
  setTextColor(*_title, colors.strongText);
  _manageButton->setText(_managing ? QStringLiteral("完成") : QStringLiteral("管理"));
  _manageButton->setStyleSheet(QStringLiteral("color: %1; border: none; padding: 4px 8px;").arg(colors.accent.name()));
  // Read before setWidget drops the old content, so the position can be set again on the new one.
  const int scrolled = _scroll->verticalScrollBar()->value();
  // These pointers do not own the rows and would dangle once the old content is deleted.
  _documentRows.clear();
  _content = new QWidget;
  _content->setObjectName(QStringLiteral("document_menu_content"));
  _rows = new QVBoxLayout(_content);
  _rows->setContentsMargins(0, 0, 0, 0);
  _rows->setSpacing(kRowSpacing);

  _addSectionLabel(QStringLiteral("文档"));
  const std::vector<StudyDocument>& documents = _services.documents->documents();
  for (int index = 0; index < int(documents.size()); ++index) _addDocumentRow(documents[size_t(index)], index);
  if (documents.empty()) _addEmptyText(_managing ? QStringLiteral("暂无可管理的文档") : QStringLiteral("暂无文档"));
  const std::vector<MindMap> maps = _services.mindMaps ? _services.mindMaps->mindMapList() : std::vector<MindMap>();
  // With a single map there is nothing to switch to, so the section starts at two.
  if (maps.size() >= 2) {
    auto* divider = new QWidget(_content);
    divider->setFixedHeight(1);
    divider->setAutoFillBackground(true);
    QPalette dividerColors = divider->palette();
    dividerColors.setColor(QPalette::Window, colors.divider);
    divider->setPalette(dividerColors);
    _rows->addSpacing(4);
    _rows->addWidget(divider);
    _addSectionLabel(QStringLiteral("脑图"));
    for (const MindMap& map : maps) _addMindMapRow(map);
  }
  _rows->addSpacing(kPadding);
  _rows->addStretch();
  _scroll->setWidget(_content);
  // The scroll area fills what it holds; the rows sit on the card's surface.
  _content->setAutoFillBackground(false);
  _scroll->verticalScrollBar()->setValue(scrolled);
  _place();
}

void StudyDocumentMenu::_addSectionLabel(const QString& text) {
  auto* label = new QLabel(text, _content);
  setTextColor(*label, StudyDetailNightPalette::of(_overlay).secondaryText);
  QFont font = label->font();
  font.setPixelSize(12);
  label->setFont(font);
  label->setContentsMargins(2, 2, 2, 2);
  _rows->addWidget(label);
}

void StudyDocumentMenu::_addEmptyText(const QString& text) {
  auto* label = new QLabel(text, _content);
  label->setObjectName(QStringLiteral("document_menu_empty"));
  label->setAlignment(Qt::AlignCenter);
  label->setMinimumHeight(StudyDocumentMenuRow::rowHeight);
  setTextColor(*label, StudyDetailNightPalette::of(_overlay).secondaryText);
  _rows->addWidget(label);
}

// Export is offered for a PDF in both modes. Manage mode adds rename, delete and the reorder
// handle in place of opening by tap and dragging out.
void StudyDocumentMenu::_addDocumentRow(const StudyDocument& document, int index) {
  const StudyDetailNightPalette& colors = StudyDetailNightPalette::of(_overlay);
  const auto active = _services.documents->activatedDocument();
  const bool current = active && active->filePathName == document.filePathName;
  auto* row = new StudyDocumentMenuRow(_content, document.aliasName, colors.strongText,
                                       current ? colors.activeTabBackground : colors.tabBackground,
                                       current ? colors.accent : QColor(Qt::transparent));
  row->setObjectName(documentRowName(document.filePathName));
  QPointer<StudyDocumentMenu> self(this);
  if (document.type == DocumentType::pdf) {
    row->addButton(studyDetailIcon(StudyDetailIcon::upload, colors.accent, 18),
                   QStringLiteral("document_menu_export"), QStringLiteral("导出 PDF"), [this, document] {
                     if (_services.exportDocument) _services.exportDocument(document);
                   });
  }
  if (_managing) {
    const auto actions = _services.actions;
    row->addButton(studyDetailIcon(StudyDetailIcon::pen, colors.accent, 18), QStringLiteral("document_menu_rename"),
                   QString(), [this, actions, document] {
                     tk::detach(_runSuspendedAsync([actions, document] { return actions->renameDocumentAsync(document); }),
                                QStringLiteral("renaming a document"));
                   });
    row->addButton(studyDetailIcon(StudyDetailIcon::deleteOutline, colors.danger, 18), QStringLiteral("document_menu_delete"),
                   QString(), [this, self, actions, document] {
                     tk::detach(_runSuspendedAsync([self, actions, document] {
                                  // _restore runs here before the deletion and clears _suspended,
                                  // so the second call at the end of _runSuspendedAsync does
                                  // nothing. When a dialog is declined, that second call is the
                                  // one that brings the list back.
                                  return actions->confirmDeleteDocumentAsync(document, [self] {
                                    if (self) self->_restore();
                                  });
                                }),
                                QStringLiteral("deleting a document"));
                   });
    // The index is the row's place in documents() when it was built; the refresh after a reorder
    // binds new indexes to new rows.
    row->setReorderHandle(studyDetailIcon(StudyDetailIcon::dragHandle, colors.mutedIcon, 18),
                          {.start = [this, index](QPoint at) { _reorderStart(index, at); },
                           .move = [this](QPoint at) { _reorderMove(at); },
                           .end = [this] { _reorderEnd(); }});
  } else {
    const auto documents = _services.documents;
    row->setTapAction([documents, document] {
      tk::detach(documents->openDocumentAsync(document, true), QStringLiteral("opening a document"));
    });
    // Makes new mime data for each drag, since QDrag takes ownership of what it is given.
    row->setDragPayload([document] { return StudyDocumentDrag::mimeDataFor(document); }, document.aliasName);
  }
  _documentRows.push_back(row);
  _rows->addWidget(row);
}

void StudyDocumentMenu::_addMindMapRow(const MindMap& mindMap) {
  const StudyDetailNightPalette& colors = StudyDetailNightPalette::of(_overlay);
  const bool current = _services.mindMaps->isCurrentMindMap(mindMap.id);
  auto* row = new StudyDocumentMenuRow(_content, mindMap.name, colors.strongText,
                                       current ? colors.activeMindMapBackground : colors.tabBackground,
                                       current ? colors.mindMapAccent : QColor(Qt::transparent));
  row->setObjectName(QStringLiteral("document_menu_map:") + mindMap.id);
  row->addLeadingIcon(studyDetailIcon(StudyDetailIcon::tree, colors.mindMapAccent, 18), 18);
  if (mindMap.isMaster) row->addBadge(QStringLiteral("主"), colors.mindMapAccent, colors.mindMapBadgeBackground);
  const auto actions = _services.actions;
  if (_managing) {
    row->addButton(studyDetailIcon(StudyDetailIcon::pen, colors.accent, 18), QStringLiteral("document_menu_map_rename"),
                   QString(), [this, actions, mindMap] {
                     tk::detach(_runSuspendedAsync([actions, mindMap] { return actions->renameMindMapAsync(mindMap); }),
                                QStringLiteral("renaming a mind map"));
                   });
    const bool deletable = _services.mindMaps->mindMapList().size() > 1;
    row->addButton(studyDetailIcon(StudyDetailIcon::deleteOutline, deletable ? colors.danger : colors.mutedIcon, 18),
                   QStringLiteral("document_menu_map_delete"), QString(), [this, actions, mindMap] {
                     tk::detach(
                         _runSuspendedAsync([actions, mindMap] { return actions->confirmDeleteMindMapAsync(mindMap); }),
                         QStringLiteral("deleting a mind map"));
                   });
    return _rows->addWidget(row);
  }
  QPointer<StudyDocumentMenu> self(this);
  const auto visual = _services.visual;
  row->setTapAction([self, actions, visual, id = mindMap.id] {
    // The captures are passed as parameters because a coroutine copies those into its frame, while
    // captures stay in the lambda object, which is gone after the first suspension.
    tk::detach(
        [](QPointer<StudyDocumentMenu> self, std::shared_ptr<StudyDocumentMenuActions> actions,
           std::shared_ptr<StudyDetailVisualController> visual, QString id) -> QCoro::Task<> {
          if (!co_await actions->switchMindMapAsync(id)) co_return;
          if (visual && !visual->isVisible(ViewType::mindMap)) visual->toggleView(ViewType::mindMap);
          // The list may have been destroyed during the switch; a failed switch leaves it open.
          if (self && self->_services.close) self->_services.close();
        }(self, actions, visual, id),
        QStringLiteral("switching the mind map"));
  });
  _rows->addWidget(row);
}

// Ignores the action's result, as the list returns either way. action is taken by value, so the
// coroutine frame keeps it and the objects it captured alive until the dialogs are done.
QCoro::Task<> StudyDocumentMenu::_runSuspendedAsync(std::function<QCoro::Task<bool>()> action) {
  QPointer<StudyDocumentMenu> self(this);
  _suspend();
  std::exception_ptr failure;
  try {
    co_await action();
  } catch (...) {
    // Kept until the list is back: an exception must not leave it hidden, yet the caller still has
    // to get it.
    failure = std::current_exception();
  }
  if (self) self->_restore();
  if (failure) std::rethrow_exception(failure);
}

void StudyDocumentMenu::_suspend() {
  _suspended = true;
  hide();
}

void StudyDocumentMenu::_restore() {
  if (!_suspended) return;
  _suspended = false;
  refresh();
  show();
  raise();
  // The rows a dialog changed are laid out only on the next frame.
  QTimer::singleShot(0, this, [this] {
    // By the next turn of the event loop another dialog may have hidden the list again; then its
    // own restore rebuilds it.
    if (!_suspended && isVisible()) refresh();
  });
}

// Gives the list its own height up to 60% of the window, beyond which the rows scroll. In a window
// 800 high, a list of 600 is cut to 480 and the card, with its header of 40, is 520 high.
void StudyDocumentMenu::_place() {
  if (!_rows) return;
  const QSize windowSize = window()->size();
  const int listHeight = _content->sizeHint().height();
  const int scrollHeight = qMin(listHeight, int(windowSize.height() * 0.6));
  _scroll->setFixedHeight(scrollHeight);
  const QRect inWindow = placement(windowSize, _anchor, headerHeight + scrollHeight);
  // placement works in window coordinates, but a child's geometry is relative to its parent, the
  // overlay.
  setGeometry(QRect(_overlay.mapFrom(window(), inWindow.topLeft()), inWindow.size()));
}

// _reorderFrom keeps the starting place for the final write and, from zero up, marks a running
// drag; _reorderAt follows the row as it moves.
void StudyDocumentMenu::_reorderStart(int index, QPoint) {
  _reorderFrom = index;
  _reorderAt = index;
}

void StudyDocumentMenu::_reorderMove(QPoint globalPos) {
  if (_reorderFrom < 0) return;
  // The row goes below every other row whose middle the pointer passed.
  const int y = _content->mapFromGlobal(globalPos).y();
  // The count of other rows above the pointer is the row's new index. With A, B, C and A held, a
  // pointer past the middle of B but not of C gives 1, so the order becomes B, A, C.
  int target = 0;
  for (int index = 0; index < int(_documentRows.size()); ++index) {
    if (index != _reorderAt && y > _documentRows[size_t(index)]->geometry().center().y()) ++target;
  }
  if (target == _reorderAt) return;
  StudyDocumentMenuRow* row = _documentRows[size_t(_reorderAt)];
  // The section label precedes the rows in the layout, so the first row's index is the offset. It
  // is taken before the removal, which may take out that very row.
  const int layoutIndex = _rows->indexOf(_documentRows.front());
  _rows->removeWidget(row);
  _rows->insertWidget(layoutIndex + target, row);
  _documentRows.erase(_documentRows.begin() + _reorderAt);
  _documentRows.insert(_documentRows.begin() + target, row);
  _reorderAt = target;
}

void StudyDocumentMenu::_reorderEnd() {
  const int from = _reorderFrom;
  const int to = _reorderAt;
  // Reset first, also when nothing moved, because a set _reorderFrom blocks every rebuild.
  _reorderFrom = _reorderAt = -1;
  if (from < 0 || from == to) return;
  QStringList order;
  for (const StudyDocument& document : _services.documents->documents()) order << document.filePathName;
  QPointer<StudyDocumentMenu> self(this);
  tk::detach(
      [](QPointer<StudyDocumentMenu> self, std::shared_ptr<DocumentController> documents,
         QStringList order) -> QCoro::Task<> {
        co_await documents->reorderDocumentsAsync(order);
        // Builds the rows from the controller's list again, in place of the ones moved by hand.
        if (self) self->refresh();
      }(self, _services.documents, movedOrder(order, from, to)),
      QStringLiteral("reordering the documents"));
}

void StudyDocumentMenu::paintEvent(QPaintEvent*) {
  const StudyDetailNightPalette& colors = StudyDetailNightPalette::of(_overlay);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(colors.divider, 1));
  painter.setBrush(colors.menuBackground);
  // The half-pixel inset puts the one-pixel outline inside the widget, so no side is cut off.
  painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
}

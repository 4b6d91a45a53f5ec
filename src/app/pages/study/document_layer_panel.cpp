/*
 * Builds a column of layer tiles from the controller's layers and turns clicks, menu choices and
 * drags on them into controller calls or callbacks of the owner. Data flows one way: a call
 * changes the stored layers, the revision signal schedules a rebuild, and the rebuild replaces the
 * tiles. A drag is the exception: while _drag is set, scheduled rebuilds are skipped and the
 * existing tiles are rearranged around a placeholder, until _resetDragState clears the drag and
 * rebuilds. Coroutines hold a QPointer to the panel and copies of what they need, because the
 * panel can be destroyed while they wait.
 */
#include "pages/study/document_layer_panel.h"

#include "pages/study/study_detail_shadow.h"
#include "controllers/document_layer_controller.h"
#include "pages/study/document_layer_tile.h"
#include "pages/study/layer_preview_entries.h"
#include "pages/study/layer_preview_motion.h"
#include "pages/study/layer_rename_dialog.h"
#include "pages/study/layer_thumbnail.h"
#include "pages/study/study_detail_icon.h"
#include "pages/study/study_detail_message_dialog.h"
#include "pages/study/study_detail_night_palette.h"
#include "pages/study/tool_bar_helper.h"
#include "toolkit/async/detach.h"

#include <QDebug>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The gap between rows in pixels, used as the layout's spacing after a rebuild and as explicit
// spacers during a drag, so that rows keep their distance when a drag begins.
constexpr int rowGap = 6;

// Keeps the order of the given layers; the drop rule and the preview entries work on this list of
// ids rather than on the layers.
QStringList idsOf(const std::vector<DocumentLayer>& layers) {
  QStringList ids;
  for (const DocumentLayer& layer : layers) ids << layer.id;
  return ids;
}

}  // namespace

DocumentLayerPanel::DocumentLayerPanel(QWidget* parent, std::shared_ptr<DocumentLayerController> layers,
                                       QString filePathName, Actions actions)
    : QFrame(parent), _layers(std::move(layers)), _filePathName(std::move(filePathName)), _actions(std::move(actions)) {
  setObjectName(QStringLiteral("document_layer_panel"));
  const StudyDetailNightPalette& colours = StudyDetailNightPalette::of(*parent);
  // Compares addresses, not colours: the panel is dark when the palette chosen for the parent is
  // the night object itself. The tiles are given this flag and don't look at the parent again.
  _dark = &colours == &StudyDetailNightPalette::night();
  setStyleSheet(QStringLiteral("#document_layer_panel { background: %1; border-radius: 14px; border: 1px solid %2; }")
                    .arg(colours.menuBackground.name(), colours.divider.name()));
  applyStudyDetailShadow(*this, 28, 6, 50);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(10, 10, 10, 8);
  layout->setSpacing(0);
  auto* header = new QHBoxLayout;
  auto* icon = new QLabel(this);
  icon->setPixmap(studyDetailIcon(StudyDetailIcon::layers, colours.strongText, 18).pixmap(18, 18));
  auto* title = new QLabel(QStringLiteral("图层"), this);
  title->setStyleSheet(QStringLiteral("font-size: 15px; font-weight: 600; color: %1;").arg(colours.strongText.name()));
  auto* close = new QToolButton(this);
  close->setObjectName(QStringLiteral("layer_panel_close"));
  close->setIcon(studyDetailIcon(StudyDetailIcon::close, colours.icon, 18));
  close->setToolTip(QStringLiteral("关闭"));
  close->setAutoRaise(true);
  connect(close, &QToolButton::clicked, this, [this] {
    if (_actions.close) _actions.close();
  });
  header->setSpacing(6);
  header->addWidget(icon);
  header->addWidget(title);
  header->addStretch();
  header->addWidget(close);
  layout->addLayout(header);
  layout->addSpacing(6);
  auto* add = new QPushButton(studyDetailIcon(StudyDetailIcon::plus, Qt::white, 18), QStringLiteral("添加图层"), this);
  add->setObjectName(QStringLiteral("layer_add"));
  add->setFixedHeight(40);
  add->setStyleSheet(QStringLiteral("background: #2D5BFF; color: white; border-radius: 8px; font-size: 14px;"));
  // Captures copies of the controller pointer and the key instead of the panel, so the handler
  // reads no panel member.
  connect(add, &QPushButton::clicked, this, [layers = _layers, key = _filePathName] {
    tk::detach(layers->addLayerAsync(key), QStringLiteral("adding a layer"));
  });
  layout->addWidget(add);
  layout->addSpacing(8);
  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  // The rows fit the panel's width; only the list's length scrolls.
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
  // The host and its layout must exist before the first _rebuild below, which fills them without
  // checking.
  _listHost = new QWidget(scroll);
  _list = new QVBoxLayout(_listHost);
  _list->setContentsMargins(0, 0, 0, 0);
  _list->setSpacing(6);
  scroll->setWidget(_listHost);
  layout->addWidget(scroll, 1);
  // Subscribed before loading starts, so that a revision raised by the load is noticed too. Until
  // layers arrive, the first _rebuild shows a loading bar.
  _revision = _layers->layerRevision.subscribe([this](qint64) { _scheduleRebuild(); });
  _rebuild();
  tk::detach(_ensureLoaded(), QStringLiteral("loading the layers of the panel"));
}

DocumentLayerPanel::~DocumentLayerPanel() {
  // The menu is a child of the window, not of the panel, so it would outlive the panel and its
  // callback would then use a dead one.
  if (_menu) _menu->deleteLater();
}

// Leaves 24 pixels of the window's width free and takes 72 percent of its height, up to 300 by
// 560. A window of 1000 by 710 gives 300 by 511; one of 300 by 900 gives 276 by 560.
QSize DocumentLayerPanel::sizeFor(const QSize& window) {
  return {std::min(window.width() - 24, 300), std::min(int(0.72 * window.height()), 560)};
}

// Rebuilds once loading ends even if no revision was raised, so that the loading bar doesn't stay.
// The local copy of the controller pointer keeps the controller alive during the wait, and self
// tells whether the panel still exists afterwards.
QCoro::Task<> DocumentLayerPanel::_ensureLoaded() {
  QPointer<DocumentLayerPanel> self(this);
  const auto layers = _layers;
  co_await layers->ensureLayersLoadedAsync(_filePathName);
  if (self) self->_rebuild();
}

// Merges a burst of revisions into one rebuild: three changes before control returns to the event
// loop set the flag once and start one timer. With the panel as its context, the timer is dropped
// if the panel is destroyed first.
void DocumentLayerPanel::_scheduleRebuild() {
  if (_rebuildScheduled) return;
  _rebuildScheduled = true;
  QTimer::singleShot(0, this, [this] {
    _rebuildScheduled = false;
    // A rebuild now would delete the tile that receives the drag's mouse events. What is skipped
    // here is made up for by the rebuild in _resetDragState.
    if (!_drag) _rebuild();
  });
}

void DocumentLayerPanel::refreshThumbnails() { _listHost->update(); }

// Gives null for an unknown id and also for a tile already destroyed, since the map holds
// QPointers.
DocumentLayerTile* DocumentLayerPanel::tileOf(const QString& layerId) const {
  const auto found = _tiles.find(layerId);
  return found == _tiles.end() ? nullptr : found->second.data();
}

QFrame* DocumentLayerPanel::dropPlaceholder() const { return _drag ? _drag->placeholder.data() : nullptr; }

// Replaces every row with one made from the stored layers, so tiles are never updated in place.
// Pointers to tiles taken before this call must not be used after it.
void DocumentLayerPanel::_rebuild() {
  // _arrangePreview sets the spacing to zero for a drag; this restores it.
  _list->setSpacing(rowGap);
  while (QLayoutItem* item = _list->takeAt(0)) {
    if (QWidget* widget = item->widget()) {
      // Deletion waits for the event loop because a rebuild can run inside a tile's own mouse
      // release handler, when a drop ends without waiting. Hiding the row at once keeps it from
      // showing among the new ones meanwhile.
      widget->hide();
      widget->deleteLater();
    }
    // takeAt hands the layout item over to the caller, and deleting it leaves its widget alone.
    delete item;
  }
  _tiles.clear();
  const auto& layers = _layers->getLayers(_filePathName);
  if (layers.empty()) {
    auto* loading = new QProgressBar(_listHost);
    loading->setObjectName(QStringLiteral("layer_loading"));
    // Equal limits make the bar a busy indicator with no percentage.
    loading->setRange(0, 0);
    loading->setMaximumHeight(6);
    _list->addWidget(loading);
    _list->addStretch();
    return;
  }
  const auto current = _layers->getCurrentLayer(_filePathName);
  for (const DocumentLayer& layer : layers) {
    const QString id = layer.id;
    // Created without a parent; the tile's constructor adopts it.
    auto* thumbnail = new LayerThumbnail(nullptr, *_layers, _filePathName, id, _actions.pageInView);
    DocumentLayerTile::Actions actions{
        .makeCurrent = [layers = _layers, key = _filePathName,
                        id] { tk::detach(layers->setCurrentLayerAsync(key, id), QStringLiteral("current layer")); },
        .toggleVisible =
            [layers = _layers, key = _filePathName, id] {
              // The layer is looked up at the click, so the toggle inverts the stored state and
              // not the one the tile was built from. A layer gone by then is ignored.
              const auto layer = layers->getLayerById(key, id);
              if (layer) tk::detach(layers->setLayerVisibleAsync(key, id, !layer->isVisible), QStringLiteral("layer visibility"));
            },
        .toggleLocked =
            [layers = _layers, key = _filePathName, id] {
              const auto layer = layers->getLayerById(key, id);
              if (layer) tk::detach(layers->setLayerLockedAsync(key, id, !layer->isLocked), QStringLiteral("layer lock"));
            },
        .showMenu = [this, id](QToolButton& button) { _showLayerMenu(id, button); },
        .dragStarted = [this, id](QPoint global) { _startDrag(id, global); },
        .dragMoved = [this](QPoint global) { _moveDrag(global); },
        .dragReleased = [this](QPoint global) { _finishDrag(global); },
    };
    // With no current layer, no tile is marked as current.
    auto* tile = new DocumentLayerTile(_listHost, layer, current && current->id == id, _dark, thumbnail, std::move(actions));
    _tiles[id] = tile;
    _list->addWidget(tile);
  }
  // The stretch takes up the spare height, so that a short list stays at the top instead of
  // spreading out.
  _list->addStretch();
}

// Keeps at most one menu open: the previous one goes first, even when no new one follows because
// the layer is gone or the button is hidden.
void DocumentLayerPanel::_showLayerMenu(const QString& layerId, QToolButton& button) {
  if (_menu) _menu->deleteLater();
  const auto layer = _layers->getLayerById(_filePathName, layerId);
  QWidget* window = this->window();
  if (!layer || !button.isVisible()) return;
  const auto items =
      LayerMenu::itemsFor(layer->isLocked, _layers->getMergeTarget(_filePathName, layerId).has_value(),
                          _layers->canMergeLayerDown(_filePathName, layerId), _layers->canDeleteLayer(_filePathName, layerId));
  // In window coordinates, since the menu is a child of the window.
  const QRect anchor(button.mapTo(window, QPoint(0, 0)), button.size());
  _menu = new LayerMenu(window, anchor, items, [this, layerId](LayerMenuAction action) {
    tk::detach(_handleMenuAction(action, layerId), QStringLiteral("a layer menu action"));
  });
}

// The id comes by value because the coroutine outlives the caller's string. After each dialog,
// self is checked before anything is changed, so an answer given after the panel has gone has no
// effect.
QCoro::Task<> DocumentLayerPanel::_handleMenuAction(LayerMenuAction action, QString layerId) {
  QPointer<DocumentLayerPanel> self(this);
  const auto layers = _layers;
  const QString key = _filePathName;
  const auto layer = layers->getLayerById(key, layerId);
  if (!layer) co_return;
  // Copied into the coroutine so that the callback, with whatever it captured, stays alive until
  // the awaited action ends, even if the panel is destroyed meanwhile.
  const Actions actions = _actions;
  QWidget* host = window();
  switch (action) {
    case LayerMenuAction::rename: {
      const auto name = co_await LayerRenameDialog::askAsync(new LayerRenameDialog(host, layer->name));
      // Without a name from the dialog nothing is renamed.
      if (name && self) co_await layers->renameLayerAsync(key, layerId, *name);
      break;
    }
    case LayerMenuAction::mergeDown: {
      const auto below = layers->getMergeTarget(key, layerId);
      // Looked up again here, since the layer below may have changed while the menu was open.
      if (!below) co_return;
      const QString message = QStringLiteral("确认将“%1”向下合并到“%2”吗？此操作不可撤销。").arg(layer->name, below->name);
      const auto answer = co_await StudyDetailMessageDialog::askAsync(
          StudyDetailMessageDialog::confirm(host, QStringLiteral("合并"), message));
      // A dialog that ends without an answer counts as a refusal; the same holds for clearing and
      // deleting.
      if (answer.value_or(false) && self) co_await actions.mergeDown(layerId);
      break;
    }
    case LayerMenuAction::clear: {
      const auto answer = co_await StudyDetailMessageDialog::askAsync(StudyDetailMessageDialog::confirm(
          host, QStringLiteral("清除图层"), QStringLiteral("清除后该图层所有页面数据均删除，但可以撤回。")));
      if (answer.value_or(false) && self) co_await actions.clear(layerId);
      break;
    }
    case LayerMenuAction::remove: {
      const auto answer = co_await StudyDetailMessageDialog::askAsync(StudyDetailMessageDialog::confirm(
          host, QStringLiteral("删除图层"), QStringLiteral("删除后该图层所有页面数据及图层均删除，但可以撤回。")));
      if (answer.value_or(false) && self) co_await actions.remove(layerId);
      break;
    }
  }
}

// Dragging a tile.

bool DocumentLayerPanel::canMergeDrag(const DocumentLayerController& layers, const QString& filePathName,
                                      const QString& draggedId, const QString& targetId) {
  // Both layers must exist, differ and be unlocked. Dropping onto a locked layer is thus refused
  // in the same way as dragging a locked one.
  const auto dragged = layers.getLayerById(filePathName, draggedId);
  const auto target = layers.getLayerById(filePathName, targetId);
  return draggedId != targetId && dragged && target && !dragged->isLocked && !target->isLocked;
}

// Prepares everything in a local state before _drag is set. The order matters: rows are measured
// and the tile is pictured at full height, and only then is the tile flattened to zero.
void DocumentLayerPanel::_startDrag(const QString& layerId, QPoint global) {
  DocumentLayerTile* tile = tileOf(layerId);
  if (!tile) return;
  qDebug().noquote() << "Drag started for layer" << layerId;
  DragState drag{.layerId = layerId};
  drag.grabOffsetY = tile->mapFromGlobal(global).y();
  drag.tileHeight = tile->height();
  // Global positions, to match the global pointer position that the drop is resolved from. They
  // are measured once and describe the list before the preview moves anything.
  for (const auto& [id, each] : _tiles) {
    if (each) drag.layouts[id] = {double(each->mapToGlobal(QPoint(0, 0)).y()), double(each->height())};
  }
  auto* lifted = new QLabel(this);
  lifted->setObjectName(QStringLiteral("layer_lifted_copy"));
  // The look is changed just for the picture and then put back; setLook turns plain into current
  // for the current layer's tile.
  tile->setLook(LayerTileLook::lifted);
  // Scaled in device pixels: the grab of a sharper screen holds more of them.
  const QPixmap grabbed = tile->grab();
  const qreal ratio = grabbed.devicePixelRatio();
  // A tile 280 wide on a screen with ratio 2 is scaled to 560 device pixels, and the ratio set on
  // the copy makes it show 280 wide again. Wider tiles are cut down to 300.
  QPixmap copy = grabbed.scaledToWidth(int(std::min(tile->width(), 300) * ratio), Qt::SmoothTransformation);
  copy.setDevicePixelRatio(ratio);
  lifted->setPixmap(copy);
  tile->setLook(LayerTileLook::plain);
  auto* opacity = new QGraphicsOpacityEffect(lifted);
  opacity->setOpacity(0.92);
  lifted->setGraphicsEffect(opacity);
  // The copy lies under the pointer, so it must let mouse events through.
  lifted->setAttribute(Qt::WA_TransparentForMouseEvents);
  lifted->adjustSize();
  lifted->move(tile->mapTo(this, QPoint(0, 0)));
  lifted->show();
  drag.lifted = lifted;
  auto* placeholder = new QFrame(_listHost);
  placeholder->setObjectName(QStringLiteral("layer_drop_placeholder"));
  placeholder->setFixedHeight(int(drag.tileHeight));
  placeholder->setStyleSheet(QStringLiteral("#layer_drop_placeholder { background: %1; border: 1px solid %2; border-radius: 10px; }")
                                 .arg(ToolBarHelper::toolSettingCardColor(*this).name(QColor::HexArgb),
                                      ToolBarHelper::toolSettingBorderColor(*this).name(QColor::HexArgb)));
  drag.placeholder = placeholder;
  // The row numbers before the drag, which give the first arrangement something to slide from.
  drag.visibleIndices = LayerPreviewEntries::visibleIndices(
      LayerPreviewEntries::build(idsOf(_layers->getLayers(_filePathName)), std::nullopt, {}));
  // The tile keeps the pointer's drag; its place is the placeholder's.
  tile->setFixedHeight(0);
  // Must come before the next line, as both functions called there read _drag without checking it.
  _drag = std::move(drag);
  _showDropPreview(_resolveDropPreview(global));
}

// Resolves against the order now previewed, not the stored one, so that the answer fits what the
// user sees. Needs a running drag.
LayerDropPreview DocumentLayerPanel::_resolveDropPreview(QPoint global) const {
  const QStringList ids = idsOf(_layers->getLayers(_filePathName));
  const QStringList order = LayerPreviewEntries::previewOrder(ids, _drag->layerId, _drag->preview);
  // The centre of the dragged row, not the pointer, decides the drop. With the pointer at 500,
  // grabbed 20 below the top of a row 58 high, the centre is 500 - 20 + 29 = 509.
  const double centre = global.y() - _drag->grabOffsetY + _drag->tileHeight / 2;
  return LayerDropRule::resolve(_drag->layerId, centre, order, LayerDropRule::previewLayout(_drag->layouts, order));
}

void DocumentLayerPanel::_showDropPreview(const LayerDropPreview& preview) {
  // Stored first, because _arrangePreview builds its entries from it.
  _drag->preview = preview;
  for (const auto& [id, tile] : _tiles) {
    if (!tile) continue;
    const bool target = preview.mode == LayerDropMode::merge && preview.targetId == id;
    // A merge that canMergeDrag refuses still marks its target, in the refusing look, so the user
    // sees why a drop there does nothing.
    tile->setLook(!target ? LayerTileLook::plain
                          : canMergeDrag(*_layers, _filePathName, _drag->layerId, id) ? LayerTileLook::mergeAllowed
                                                                                       : LayerTileLook::mergeRefused);
    tile->setGraphicsEffect(nullptr);
  }
  _arrangePreview();
}

void DocumentLayerPanel::_arrangePreview() {
  using Type = LayerListEntry::Type;
  const auto entries =
      LayerPreviewEntries::build(idsOf(_layers->getLayers(_filePathName)), _drag->layerId, _drag->preview);
  // Only the layout's items go: the rows themselves are kept.
  while (QLayoutItem* item = _list->takeAt(0)) delete item;
  // Gaps are added by hand below. The dragged tile stays in the layout with no height, and
  // automatic spacing would put 6 pixels on both sides of it, leaving a gap of 12.
  _list->setSpacing(0);
  std::vector<std::pair<QWidget*, QString>> shown;
  for (const LayerListEntry& entry : entries) {
    QWidget* row = entry.type == Type::placeholder ? static_cast<QWidget*>(_drag->placeholder.data()) : tileOf(entry.layerId);
    // A row whose layer or widget has gone is left out of the preview.
    if (!row) continue;
    // The hidden source is still added to the layout but gets no gap and no slide.
    if (entry.type != Type::hiddenSource) {
      if (!shown.empty()) _list->addSpacing(rowGap);
      shown.emplace_back(row, entry.key());
    }
    _list->addWidget(row);
  }
  _list->addStretch();
  // Applies the new geometry now, so that the slides below start from rows already in their new
  // places.
  _list->activate();
  const std::map<QString, int> indices = LayerPreviewEntries::visibleIndices(entries);
  for (const auto& [row, key] : shown) {
    const auto previous = _drag->visibleIndices.find(key);
    // Rows are matched by entry key across arrangements; one that had no row number before appears
    // without sliding.
    if (previous != _drag->visibleIndices.end()) LayerPreviewMotion::slide(*row, previous->second, indices.at(key));
  }
  _drag->visibleIndices = indices;
}

void DocumentLayerPanel::_moveDrag(QPoint global) {
  if (!_drag) return;
  if (DocumentLayerTile* tile = tileOf(_drag->layerId); tile && _drag->lifted) {
    // The copy follows the pointer up and down only; its left edge stays with the tile's. With the
    // pointer at 300 in the panel and a grab offset of 20, its top is 280.
    const int top = mapFromGlobal(global).y() - int(_drag->grabOffsetY);
    _drag->lifted->move(tile->mapTo(this, QPoint(0, 0)).x(), top);
  }
  const LayerDropPreview preview = _resolveDropPreview(global);
  // Rearranges only when the outcome changes, since mouse moves come far more often than that.
  if (preview != _drag->preview) _showDropPreview(preview);
}

// Acts once per drag: _drag stays set while a reorder is awaited, and dropInProgress turns away a
// second release in that time.
void DocumentLayerPanel::_finishDrag(QPoint global) {
  if (!_drag || _drag->dropInProgress) return;
  _drag->dropInProgress = true;
  LayerDropPreview drop = _resolveDropPreview(global);
  // When the release point gives no target, the preview last shown counts, so the layer lands
  // where the user saw it.
  if (!drop.targetId) drop = _drag->preview;
  const QString dragged = _drag->layerId;
  tk::detach(_handleDrop(drop, dragged), QStringLiteral("dropping a layer"));
}

void DocumentLayerPanel::_resetDragState() {
  if (_drag && _drag->lifted) _drag->lifted->deleteLater();
  // The rebuild deletes what the layout holds; a layer gone meanwhile left
  // its placeholder out.
  if (_drag && _drag->placeholder && _list->indexOf(_drag->placeholder.data()) < 0) _drag->placeholder->deleteLater();
  _drag.reset();
  _rebuild();
}

// Each path calls _resetDragState, provided the panel still exists, since otherwise rebuilds would
// stay blocked. The parameters are taken by value to survive the waits.
QCoro::Task<> DocumentLayerPanel::_handleDrop(LayerDropPreview drop, QString draggedId) {
  QPointer<DocumentLayerPanel> self(this);
  const auto layers = _layers;
  const QString key = _filePathName;
  const Actions actions = _actions;
  if (_menu) _menu->deleteLater();
  if (drop.mode == LayerDropMode::none || !drop.targetId || *drop.targetId == draggedId) {
    _resetDragState();
    co_return;
  }
  const QString targetId = *drop.targetId;
  const QStringList ids = idsOf(layers->getLayers(key));
  if (drop.mode != LayerDropMode::merge) {
    if (const auto order = LayerDropRule::orderedIds(ids, drop.mode, draggedId, targetId)) {
      // The preview stays up during this wait, so the rows don't jump back to the old order before
      // the new one is stored.
      co_await layers->reorderLayersAsync(key, *order);
    }
    if (self) self->_resetDragState();
    co_return;
  }
  // For a merge the drag ends before the question is asked, so the list shows the stored order
  // behind the dialog.
  _resetDragState();
  const auto target = layers->getLayerById(key, targetId);
  // The preview can end on a refused target, so the rule is applied here again before asking.
  if (!target || !canMergeDrag(*layers, key, draggedId, targetId)) co_return;
  const auto answer = co_await StudyDetailMessageDialog::askAsync(StudyDetailMessageDialog::confirm(
      window(), QStringLiteral("合并"), QStringLiteral("确认把图层合并到“%1”吗？此操作不可撤销。").arg(target->name)));
  if (!answer.value_or(false) || !self) co_return;
  // mergeDown takes only the dragged id and no target, so the layer must first be moved next to
  // the target. If there is no such order or storing it fails, nothing is merged.
  const auto order = LayerDropRule::orderedIds(ids, LayerDropMode::before, draggedId, targetId);
  if (order && co_await layers->reorderLayersAsync(key, *order)) co_await actions.mergeDown(draggedId);
}

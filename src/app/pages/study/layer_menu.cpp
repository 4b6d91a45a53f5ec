/*
 * Builds a small popup of layer actions over a window and reports the chosen one through a
 * callback. itemsFor decides which entries exist and are enabled, the constructor turns them into
 * buttons, and placement finds the corner. The menu owns its own end: a click on an entry or a
 * press outside hides it and schedules its deletion, so a holder of the pointer must not count on
 * it afterwards.
 */
#include "pages/study/layer_menu.h"

#include "pages/study/study_detail_shadow.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The least distance in pixels kept from the window's edges.
constexpr int kEdge = 12;

struct ItemText {
  QString title;
  QString subtitle;
  QString objectName;
};

ItemText textOf(LayerMenuAction action) {
  switch (action) {
    case LayerMenuAction::rename:
      return {QStringLiteral("重命名"), QString(), QStringLiteral("layer_menu_rename")};
    case LayerMenuAction::mergeDown:
      return {QStringLiteral("向下合并"), QStringLiteral("不可撤销"), QStringLiteral("layer_menu_merge")};
    case LayerMenuAction::clear:
      return {QStringLiteral("清除"), QStringLiteral("所有页面数据均删除，可撤回"), QStringLiteral("layer_menu_clear")};
    case LayerMenuAction::remove:
      break;
  }
  // Deletion is answered after the switch, so the function returns a text on every path.
  return {QStringLiteral("删除"), QStringLiteral("所有页面数据及图层均删除，可撤回"), QStringLiteral("layer_menu_delete")};
}

}  // namespace

// A locked layer loses renaming, clearing and deleting, but merging follows canMerge alone, so the
// caller has to work the lock into that value.
std::vector<LayerMenu::Item> LayerMenu::itemsFor(bool locked, bool hasLayerBelow, bool canMerge, bool canDelete) {
  std::vector<Item> items{{LayerMenuAction::rename, !locked}};
  if (hasLayerBelow) items.push_back({LayerMenuAction::mergeDown, canMerge});
  items.push_back({LayerMenuAction::clear, !locked});
  items.push_back({LayerMenuAction::remove, !locked && canDelete});
  return items;
}

QPoint LayerMenu::placement(const QRect& button, const QSize& window, bool showsMerge) {
  // These heights are fixed figures that only decide between below and above; a new entry or a
  // taller style needs them adjusted too.
  const int height = showsMerge ? 184 : 144;
  int left = std::max(kEdge, button.left());
  // With a window 800 wide and a button at 700, the menu would end at 920, so it moves left to 800
  // - 220 - 12 = 568.
  if (left + menuWidth > window.width() - kEdge) left = window.width() - menuWidth - kEdge;
  // QRect::bottom() is the last row inside the button, hence the 1 before the gap of 4.
  int top = button.bottom() + 1 + 4;
  if (top + height > window.height() - kEdge) top = std::max(kEdge, button.top() - height - 4);
  return {left, top};
}

LayerMenu::LayerMenu(QWidget* window, const QRect& button, const std::vector<Item>& items,
                     std::function<void(LayerMenuAction)> onAction)
    : QFrame(window) {
  setObjectName(QStringLiteral("layer_menu"));
  setFixedWidth(menuWidth);
  setStyleSheet(QStringLiteral("#layer_menu { background: palette(base); border-radius: 12px; border: 1px solid #E4E9F8; }"
                               "QPushButton { text-align: left; border: none; padding: 6px 12px; }"
                               "QPushButton:disabled { color: rgba(0, 0, 0, 115); }"));
  applyStudyDetailShadow(*this, 24, 4, 60);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 6, 4, 6);
  layout->setSpacing(0);
  bool showsMerge = false;
  for (const Item& item : items) {
    const ItemText text = textOf(item.action);
    showsMerge = showsMerge || item.action == LayerMenuAction::mergeDown;
    auto* entry = new QPushButton(text.subtitle.isEmpty() ? text.title : text.title + "\n" + text.subtitle, this);
    entry->setObjectName(text.objectName);
    entry->setEnabled(item.enabled);
    entry->setFlat(true);
    // The callback is captured by value because it runs long after the constructor returned.
    // deleteLater keeps the menu and this button alive until the click has been handled.
    connect(entry, &QPushButton::clicked, this, [this, onAction, action = item.action] {
      hide();
      deleteLater();
      onAction(action);
    });
    layout->addWidget(entry);
  }
  adjustSize();
  move(placement(button, window->size(), showsMerge));
  // A press anywhere outside closes the menu.
  qApp->installEventFilter(this);
  show();
  raise();
}

bool LayerMenu::eventFilter(QObject* watched, QEvent* event) {
  // The filter sits on the application and sees presses for other widgets, so the position is
  // compared in global terms. The visibility check skips presses that arrive between hiding and
  // deletion.
  if (event->type() == QEvent::MouseButtonPress && isVisible()) {
    const auto* press = static_cast<QMouseEvent*>(event);
    if (!rect().contains(mapFromGlobal(press->globalPosition().toPoint()))) {
      hide();
      deleteLater();
    }
  }
  return QFrame::eventFilter(watched, event);
}

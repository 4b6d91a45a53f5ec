/*
 * Lists the trashed sets under a notice, or shows a text when there are none. The rows are built
 * anew from the controller's list whenever it changes, and once the directory that the covers need
 * is known. A row's buttons only start a task on the coordinator; the row itself goes when the
 * controller's list changes.
 */
#include "pages/home/trash_view.h"

#include <QBoxLayout>
#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>

#include "controllers/study_controller.h"
#include "pages/home/home_decorated_page.h"
#include "pages/home/home_design.h"
#include "pages/home/home_icon.h"
#include "pages/home/study_set_visuals.h"
#include "pages/home/study_sets_directory.h"
#include "pages/home/trash_row.h"
#include "toolkit/async/detach.h"
#include "toolkit/rx/observe.h"

TrashView::TrashView(std::shared_ptr<StudyController> controller, StudySetActionCoordinator coordinator,
                     QWidget* parent)
    : QWidget(parent),
      _controller(std::move(controller)),
      _coordinator(std::move(coordinator)),
      _title(HomeDesign::pageTitle(QStringLiteral("回收站"))),
      _empty(new QLabel(QStringLiteral("回收站为空"))),
      _scroll(new QScrollArea),
      _list(new QWidget),
      _rows(new QVBoxLayout(_list)) {
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(24, 22, 24, 0);
  column->setSpacing(16);
  column->addWidget(_title);
  column->addWidget(_buildNotice());
  _empty->setAlignment(Qt::AlignCenter);
  column->addWidget(_empty, 1);
  _rows->setContentsMargins(0, 0, 0, 12);
  _rows->setSpacing(0);
  // Keeps a short list at the top. _rebuildRows relies on this stretch staying the last item.
  _rows->addStretch();
  _scroll->setWidget(_list);
  // setWidget fills the list's background; the page's own shows through.
  _list->setAutoFillBackground(false);
  _scroll->setWidgetResizable(true);
  _scroll->setFrameShape(QFrame::NoFrame);
  _scroll->viewport()->setAutoFillBackground(false);
  column->addWidget(_scroll, 1);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(new HomeDecoratedPage(content, HomeDesign::themeForIndex(3), false));
  tk::observe(this, _controller->trashedStudySets, [this](const auto&) { _rebuildRows(); });
  // Fills the list at once, without waiting for a first change.
  _rebuildRows();
  // Until the directory is known the rows are built without a cover file.
  whenStudySetsDirectoryKnown(this, [this](const QString& directory) {
    _studySetsDirectory = directory;
    _rebuildRows();
  });
}

QWidget* TrashView::_buildNotice() {
  auto* notice = new QFrame;
  notice->setObjectName(QStringLiteral("trashNotice"));
  // Bound to the object name, since the labels inside are frames too and would otherwise get the
  // border.
  notice->setStyleSheet(QStringLiteral("#trashNotice { background: rgba(255, 176, 32, 38); border: 1px solid "
                                       "rgba(245, 158, 11, 90); border-radius: 12px; }"));
  auto* row = new QHBoxLayout(notice);
  row->setContentsMargins(14, 10, 14, 10);
  auto* bell = new QLabel;
  bell->setPixmap(HomeIcon::icon(HomeIcon::notificationsNone, 20, QColor::fromRgba(0xFFD97706)).pixmap(20, 20));
  row->addWidget(bell);
  auto* text = new QLabel(QStringLiteral("已删除的学习集会在回收站保留 30 天，到期后自动彻底删除。"));
  text->setWordWrap(true);
  text->setStyleSheet(QStringLiteral("color: #B45309; font-size: 13px;"));
  row->addWidget(text, 1);
  return notice;
}

// Top to bottom. The stretch has no widget, so the cast yields null and skips it.
std::vector<TrashRow*> TrashView::rows() const {
  std::vector<TrashRow*> rows;
  for (int i = 0; i < _rows->count(); ++i) {
    if (auto* row = dynamic_cast<TrashRow*>(_rows->itemAt(i)->widget())) rows.push_back(row);
  }
  return rows;
}

// Replaces all rows even for a small change, so pointers got from rows() must not be kept across
// one.
void TrashView::_rebuildRows() {
  // Out of the layout at once; deleted later, since a row's own button may
  // have led here.
  while (_rows->count() > 1) {
    // takeAt hands the item over, and deleting it leaves its widget alive. The widget is still a
    // child of the list until its deferred deletion, so it has to be hidden or it would show among
    // the new rows.
    auto* item = _rows->takeAt(0);
    item->widget()->hide();
    item->widget()->deleteLater();
    delete item;
  }
  const auto& sets = _controller->trashedStudySets.value();
  bool first = true;
  for (const auto& set : sets) {
    const auto cover =
        _studySetsDirectory.isEmpty() ? std::nullopt : StudySetVisuals::coverFile(set, _studySetsDirectory);
    // The handlers copy the set, because the loop's reference points into the controller's list,
    // which may change before a click.
    auto* row = new TrashRow(
        set, cover, !first,
        [coordinator = _coordinator, set] {
          tk::detach(coordinator.restoreStudySetAsync(set), QStringLiteral("restoring a study set"));
        },
        [coordinator = _coordinator, set] {
          tk::detach(coordinator.permanentlyDeleteStudySetAsync(set), QStringLiteral("deleting a study set"));
        });
    // Inserts before the stretch: with two rows the count is 3, so the next row goes to index 2
    // and the order is kept.
    _rows->insertWidget(_rows->count() - 1, row);
    first = false;
  }
  // Both take the column's spare height, so just one of them may be visible.
  _empty->setVisible(sets.empty());
  _scroll->setVisible(!sets.empty());
}

void TrashView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  _title->setVisible(width() >= compactWidthBelow);
}

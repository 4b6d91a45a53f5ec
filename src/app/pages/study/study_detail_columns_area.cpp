/*
 * Lays out the workspace columns side by side from the widths the visual controller holds, with
 * dividers on the boundaries between visible columns. Control runs in a loop: a divider drag or a
 * resize goes to the controller, and its visualInfo subscription or the resize handler then lays
 * everything out again from the controller's state.
 */
#include "pages/study/study_detail_columns_area.h"

#include "controllers/study_detail_visual_controller.h"
#include "pages/study/study_detail_resize_divider.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {

const char* columnName(ViewType view) {
  switch (view) {
    case ViewType::document:
      return "document_column";
    case ViewType::mindMap:
      return "mind_map_column";
    case ViewType::cards:
      break;
  }
  return "card_column";
}

}  // namespace

StudyDetailColumnsArea::StudyDetailColumnsArea(QWidget* parent, std::shared_ptr<StudyDetailVisualController> visual)
    : QWidget(parent), _visual(std::move(visual)), _noView(new QLabel(QStringLiteral("⚠\n请从右上角菜单选择至少一个视图"), this)) {
  setObjectName(QStringLiteral("study_detail_columns_area"));
  _noView->setObjectName(QStringLiteral("no_view_message"));
  _noView->setAlignment(Qt::AlignCenter);
  for (ViewType view : allViewTypes) {
    auto* column = new QWidget(this);
    column->setObjectName(QString::fromLatin1(columnName(view)));
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    // The enum value is the index, so column() depends on the view types staying within 0 to 2.
    _columns[std::size_t(view)] = column;
  }
  for (std::size_t i = 0; i < _dividers.size(); ++i) {
    // Divider i belongs to the i-th visible view, not to a fixed one, so the view is looked up at
    // the time of the drag.
    _dividers[i] = new StudyDetailResizeDivider(this, [this, i](double dx) {
      const auto visible = _visual->visibleViews();
      if (i < visible.size()) _visual->adjustViewWidth(visible[i], dx);
    });
  }
  _pane = _visual->visualInfo.subscribe([this](const auto&) { _layoutColumns(); });
  _layoutColumns();
}

QWidget& StudyDetailColumnsArea::column(ViewType view) const { return *_columns[std::size_t(view)]; }

void StudyDetailColumnsArea::setColumnContent(ViewType view, QWidget* content) {
  QWidget& host = column(view);
  content->setParent(&host);
  host.layout()->addWidget(content);
}

void StudyDetailColumnsArea::resizeEvent(QResizeEvent*) {
  // A desktop window is never a phone held upright.
  _visual->updateSingleViewMode(false);
  // The controller must learn the new width before the layout reads the column widths from it.
  _visual->handleResize(width());
  _layoutColumns();
}

void StudyDetailColumnsArea::_layoutColumns() {
  const auto visible = _visual->visibleViews();
  _noView->setVisible(visible.empty());
  _noView->setGeometry(rect());
  double left = 0;
  for (ViewType view : allViewTypes) {
    QWidget& host = column(view);
    const bool shown = std::find(visible.begin(), visible.end(), view) != visible.end();
    host.setVisible(shown);
    if (!shown) continue;
    // Never below one pixel, even when the controller gives a width close to zero.
    const int columnWidth = std::max(1, int(std::round(_visual->viewWidth(view))));
    host.setGeometry(int(std::round(left)), 0, columnWidth, height());
    // The running edge stays unrounded so that rounding errors do not add up: three columns of
    // 333.4 start at 0, 333 and 667.
    left += _visual->viewWidth(view);
  }
  double boundary = 0;
  for (std::size_t i = 0; i < _dividers.size(); ++i) {
    // There is one divider fewer than visible views; with one view or none, both are hidden.
    const bool shown = i + 1 < visible.size();
    _dividers[i]->setVisible(shown);
    if (!shown) continue;
    boundary += _visual->viewWidth(visible[i]);
    _dividers[i]->setGeometry(int(boundary) - StudyDetailResizeDivider::stripWidth / 2, 0,
                              StudyDetailResizeDivider::stripWidth, height());
    // Dividers overlap the columns on both sides and must stay on top to receive the drag.
    _dividers[i]->raise();
  }
}

#pragma once

#include "controllers/view_type.h"
#include "toolkit/rx/subscription.h"

#include <QWidget>

#include <array>
#include <memory>
#include <vector>

class QLabel;
class StudyDetailResizeDivider;
class StudyDetailVisualController;

// The row of workspace columns below the top bar: each visible view at the
// width the columns controller gives it, a divider on each boundary, or a
// message when no view is visible. Reports its width on every resize.
class StudyDetailColumnsArea : public QWidget {
 public:
  StudyDetailColumnsArea(QWidget* parent, std::shared_ptr<StudyDetailVisualController> visual);

  // The widget that fills the column of a view; owned by the area.
  QWidget& column(ViewType view) const;
  void setColumnContent(ViewType view, QWidget* content);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void _layoutColumns();

  std::shared_ptr<StudyDetailVisualController> _visual;
  std::array<QWidget*, 3> _columns{};
  std::array<StudyDetailResizeDivider*, 2> _dividers{};
  QLabel* _noView;
  tk::Subscription _pane;
};

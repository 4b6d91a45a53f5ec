#pragma once

#include "api/models/activity_center_item.h"

#include <QCoroTask>
#include <QImage>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class PdfExportSpinner;

// The card of the shown activity: its title in large type over the poster,
// drawn whole in a box 70% of the window's height (360 to 760 logical
// pixels), with the "点击查看大图" badge at its bottom-right corner. A tap
// opens the full-screen viewer (a drag, such as a pull to refresh, does not); a poster that cannot be loaded is reported
// instead of drawn.
class ActivityPosterCard : public QWidget {
 public:
  ActivityPosterCard(ActivityCenterItem item, std::function<void()> onOpen, std::function<void()> onPosterFailed,
                     QWidget* parent = nullptr);

  static int posterHeightFor(int windowHeight);
  bool hasPoster() const { return !_poster.isNull(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  QCoro::Task<> _loadAsync();
  QRect _posterBox() const;
  void _paintHint(QPainter& painter, const QRect& box) const;

  ActivityCenterItem _item;
  std::function<void()> _onOpen;
  std::function<void()> _onPosterFailed;
  QLabel* _title;
  PdfExportSpinner* _spinner;
  QImage _poster;
  std::optional<QPointF> _pressedAt;
};

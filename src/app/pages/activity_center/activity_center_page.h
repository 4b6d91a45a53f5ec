#pragma once

#include "api/models/activity_center_item.h"

#include <QCoroTask>
#include <QWidget>

#include <optional>

class QBoxLayout;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

// The page of "/activity-center": the first published activity's poster as
// a large card, or the state of its loading. Below 700 logical pixels the
// header scrolls with the content; wider, it stays fixed and offers
// "刷新".
class ActivityCenterPage : public QWidget {
 public:
  static constexpr int compactBelowWidth = 700;

  explicit ActivityCenterPage(QWidget* parent = nullptr);

  bool isCompact() const { return _compact; }
  QPushButton* refreshButton() const { return _refresh; }
  QWidget* content() const { return _content; }

  QCoro::Task<> _loadAsync();

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QWidget* _buildHeader();
  void _applyLayout(bool compact);
  void _buildContent();
  QWidget* _buildState();
  QCoro::Task<> _openPosterViewerAsync(ActivityCenterItem item);
  void _reload();

  bool _loading = true;
  std::optional<QString> _error;
  std::optional<ActivityCenterItem> _shown;
  bool _posterFailed = false;
  bool _compact = false;
  bool _loadScheduled = false;
  QWidget* _header;
  QPushButton* _refresh;
  QVBoxLayout* _fixedHeaderSlot;
  QScrollArea* _scroll;
  QVBoxLayout* _column;
  QWidget* _content = nullptr;
};

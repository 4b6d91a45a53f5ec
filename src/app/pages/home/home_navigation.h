#pragma once

#include <QColor>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

// The six entries of the home navigation, as the sidebar's rows (icon,
// label, status text at the right) or as the bottom bar (icon above label).
// The selected entry takes its tab's accent; a click reports the index.
class HomeNavigation : public QWidget {
 public:
  struct Entry {
    char32_t glyph;
    QString label;
  };
  struct Status {
    QString text;
    std::optional<QColor> color;  // none: the secondary text colour
  };
  static constexpr int rowHeight = 48;
  static constexpr int barHeight = 62;

  static const std::vector<Entry>& entries();

  HomeNavigation(bool vertical, std::function<void(int)> onSelected, QWidget* parent = nullptr);

  void setSelectedIndex(int index);
  void setStatus(int index, Status status);
  const Status& status(int index) const { return _statuses[size_t(index)]; }
  QRect entryRect(int index) const;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void paintRow(QPainter& painter, int index, const QRect& box) const;
  void paintBarEntry(QPainter& painter, int index, const QRect& box) const;

  bool _vertical;
  std::function<void(int)> _onSelected;
  int _selectedIndex = 0;
  std::vector<Status> _statuses;
};

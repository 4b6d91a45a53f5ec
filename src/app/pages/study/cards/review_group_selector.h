#pragma once

#include "database/models/review_card_group.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QFrame;

// The drop-down of the review tab that chooses the current group. Closed,
// it shows the chosen group's name and its stored card count followed by
// " 张", or the hint "选择复习组"; open, a menu at most menuMaxHeight tall
// lists every group with a bookmark badge, its name and a pill with its
// count. Disabled, it neither opens nor reacts.
class ReviewGroupSelector : public QWidget {
 public:
  static constexpr int menuMaxHeight = 320;
  static constexpr int menuRowHeight = 44;
  static inline const QString hint = QStringLiteral("选择复习组");

  ReviewGroupSelector(QWidget* parent, std::function<void(const QString& groupId)> onSelect);

  void setGroups(std::vector<ReviewCardGroup> groups, std::optional<QString> selectedId);
  // The name shown closed and the count beside it; the hint and nothing
  // without a chosen group.
  QString shownName() const;
  QString shownCount() const;
  void openMenu();
  QFrame* menu() const { return _menu; }

  QSize sizeHint() const override { return {200, 36}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  const ReviewCardGroup* _selected() const;
  void _choose(const QString& groupId);

  std::function<void(const QString&)> _onSelect;
  std::vector<ReviewCardGroup> _groups;
  std::optional<QString> _selectedId;
  QPointer<QFrame> _menu;
};

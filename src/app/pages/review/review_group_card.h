#pragma once

#include <QColor>
#include <QWidget>

#include <functional>

#include "models/review_group_list_item.h"

class QMenu;
class QPushButton;
class QToolButton;

// One row of the review tab's group list: the group's keyword icon and tag,
// where its cards come from, how many are due, how many it holds and when
// it was last reviewed, the start button and the manage menu. A tap on the
// card that no button takes starts the review too.
class ReviewGroupCard : public QWidget {
 public:
  static constexpr int compactWidthBelow = 560;

  struct Actions {
    std::function<void()> start;
    std::function<void()> rename;
    std::function<void()> remove;
  };
  struct Keyword {
    char32_t glyph;
    QColor accent;
  };

  ReviewGroupCard(ReviewGroupListItem item, Actions actions, QWidget* parent = nullptr);

  // The icon and accent the group's name earns, first matching rule first.
  static Keyword keywordOf(const QString& name);
  static QString tagOf(const QString& name);
  static QString sourceText(const std::optional<QString>& studySetName);
  // "未复习", or month and day of the last review: "03-07 复习".
  static QString lastReviewText(const std::optional<QDateTime>& lastReviewTime);

  const ReviewGroupListItem& item() const { return _item; }
  QPushButton* startButton() const { return _start; }
  QToolButton* moreButton() const { return _more; }
  // The manage menu while it is open.
  QMenu* openMenu() const;
  bool isCompact() const { return width() < compactWidthBelow; }

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void _placeButtons();
  void _showManageMenu();
  void _paintTitleBlock(QPainter& painter, const QRect& box) const;
  void _paintDueBlock(QPainter& painter, const QRect& box, Qt::Alignment alignment) const;

  ReviewGroupListItem _item;
  Actions _actions;
  QPushButton* _start;
  QToolButton* _more;
  QMenu* _menu = nullptr;
};

#pragma once

#include <QWidget>

#include <functional>
#include <optional>

#include "database/models/study_set.h"

class QPushButton;

// One trashed study set: cover, name (with a lock for a protected set),
// the trash time, tags and the auto-delete countdown, then "恢复" and
// "彻底删除". Below 520 wide the actions move under the cover and text.
class TrashRow : public QWidget {
 public:
  static constexpr int narrowWidthBelow = 520;

  // dividerAbove: a line separates it from the row before.
  TrashRow(StudySet studySet, std::optional<QString> coverFile, bool dividerAbove, std::function<void()> onRestore,
           std::function<void()> onDelete, QWidget* parent = nullptr);

  bool isNarrow() const { return width() < narrowWidthBelow; }
  QPushButton* restoreButton() const { return _restore; }
  QPushButton* deleteButton() const { return _delete; }
  QString trashTimeText() const;
  QString countdownText() const;
  QSize sizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  int coverSize(int width) const;
  int infoHeight() const;
  void placeActions();

  StudySet _studySet;
  std::optional<QString> _coverFile;
  bool _dividerAbove;
  QPushButton* _restore;
  QPushButton* _delete;
};

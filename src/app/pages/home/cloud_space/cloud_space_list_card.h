#pragma once

#include <QColor>
#include <QStringList>
#include <QWidget>

#include <vector>

class QPushButton;

// One row of a cloud space list: a square badge with the title's first
// character, the title on one line, the subtitle, the detail texts as
// pills, the actions in a column at most 112 logical pixels wide, and a
// divider under it all.
class CloudSpaceListCard : public QWidget {
 public:
  CloudSpaceListCard(QColor accent, const QString& title, const QString& subtitle, const QStringList& details,
                     std::vector<QPushButton*> actions, QWidget* parent = nullptr);

  // The trimmed title's first character, "?" for a blank title.
  static QString badgeText(const QString& title);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

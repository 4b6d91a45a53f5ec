#pragma once

#include <QColor>
#include <QFrame>
#include <QString>

#include <functional>
#include <vector>

// The menu of one study card, floating over the window beside its tile
// with a pointer towards it: a header, then one row per action. A press
// anywhere outside it closes it and still reaches what lies below.
class DocCardMenu : public QFrame {
 public:
  struct Item {
    QString objectName;
    QColor accent;
    QString label;
    QString subtitle;
    std::function<void()> action;
  };

  // Shown at once over window, beside tile (in window coordinates). A menu
  // without its header parts its rows by hairlines.
  DocCardMenu(QWidget& window, const QRect& tile, std::vector<Item> items, std::function<void()> onClose,
              bool withHeader = true);
  ~DocCardMenu() override;

  bool opensOnTheLeft() const { return _onTheLeft; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QWidget* _row(const Item& item);
  void _close();

  std::function<void()> _onClose;
  bool _withHeader;
  bool _onTheLeft = false;
};

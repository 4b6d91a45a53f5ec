#pragma once

#include <QLineEdit>

#include <functional>

// The home search field: at most 660 wide, one line, a search icon before
// the text, and a blue outline while focused. It starts empty whatever its
// owner's search text is, reports every edit with the whole text, and
// gives up its focus when a pointer goes down anywhere outside it.
struct HomeSearchFieldLook {
  int cornerRadius = 14;
  int fontSize = 15;
  int height = 46;
  int iconSize = 23;
};

class HomeSearchField : public QLineEdit {
 public:
  using Look = HomeSearchFieldLook;
  static constexpr int maxWidth = 660;

  HomeSearchField(const QString& hint, std::function<void(const QString&)> onChanged, Look look = {},
                  QWidget* parent = nullptr);
  ~HomeSearchField() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void changeEvent(QEvent* event) override;
  // Built before it has a parent, so its first look may not be the theme's.
  void showEvent(QShowEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void restyle();

  Look _look;
  bool _restyling = false;
};

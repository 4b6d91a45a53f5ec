#pragma once

#include "toolkit/rx/subscription.h"

#include <QWidget>

#include <memory>

class AppUpdateController;
class QFrame;
class QLabel;
class QProgressBar;

// The update's state over the whole window: a dimmed layer that takes every
// press and key meant for the pages beneath, with the panel of the
// controller's state in the middle, white in either theme. It keeps no
// state of its own and is rebuilt when the panel to show changes.
class AppUpdateDialog : public QWidget {
 public:
  enum class Panel { checking, downloading, available, error, latest };
  static constexpr int compactWidthBelow = 560;

  explicit AppUpdateDialog(std::shared_ptr<AppUpdateController> controller, QWidget* parent = nullptr);

  Panel panel() const { return _panel; }
  QFrame* card() const { return _card; }
  static Panel _panelFor(const AppUpdateController& controller);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  bool compact() const { return width() < compactWidthBelow; }
  void refresh();
  void rebuild();
  void updateDownloadLines();
  void layOutCard();
  int preferredWidth() const;

  std::shared_ptr<AppUpdateController> _controller;
  tk::Subscription _changes;
  Panel _panel = Panel::latest;
  bool _wasCompact = false;
  QFrame* _card = nullptr;
  QProgressBar* _progressBar = nullptr;
  QLabel* _percent = nullptr;
  QLabel* _status = nullptr;
  QLabel* _bytes = nullptr;
};

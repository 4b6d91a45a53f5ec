#pragma once

#include <QPoint>
#include <QWidget>

#include <functional>

class ToolPanelHost;

// The screenshot tool's setting panel: whether the application hides
// itself while the user picks a screen region, and the button that starts
// the capture. The flag belongs to the pane, which keeps it while it lives.
class ScreenshotSettingPanel : public QWidget {
 public:
  static constexpr double nominalHeight = 190;

  struct Options {
    std::function<bool()> hideApp;
    std::function<void(bool)> setHideApp;
    // Runs after the panel has closed.
    std::function<void()> startCapture;
  };

  static void show(ToolPanelHost& host, QPoint anchor, Options options);

  // The context gives the theme.
  ScreenshotSettingPanel(const QWidget& context, Options options, QWidget* parent = nullptr);
};

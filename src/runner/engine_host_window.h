#pragma once

#include "toolkit/channel/method_channel.h"
#include "toolkit/ui/engine.h"

#include <QCoroTask>
#include <QMainWindow>

#include <memory>
#include <vector>

class PenCursorChannelHandler;
class TouchTitleBar;

// The main window: frameless, with the touch title strip across its top and
// the engine that shows the application below it; it serves the runner's
// method channels and shows itself once the application has drawn its first
// frame. Closing it asks the application first, which runs its
// exit work before the window goes.
class EngineHostWindow : public QMainWindow {
 public:
  // The application library's entry, given the engine once the channels
  // are served.
  using Entry = void (*)(tk::Engine*);

  explicit EngineHostWindow(Entry entry);
  ~EngineHostWindow() override;

  // Sets the window up hidden, starts the application and tells whether the
  // engine and its view exist.
  bool create(const QString& title, QPoint origin, QSize size);

  tk::Engine* engine() const { return _engine.get(); }
  TouchTitleBar* titleBar() const { return _titleBar; }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void createFrame();
  void focusContent();
  void registerChannels();
  void releaseChannels();
  QCoro::Task<> answerExitRequestAsync();

  Entry _entry;
  TouchTitleBar* _titleBar = nullptr;
  std::unique_ptr<tk::Engine> _engine;
  std::vector<tk::MethodChannel> _channels;
  std::unique_ptr<PenCursorChannelHandler> _penCursor;
  bool _exitRequested = false;
  bool _exitAllowed = false;
};

#pragma once

#include "toolkit/channel/channel_value.h"

#include <QCoroTask>
#include <QCursor>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

// The channel "vorazo/pen_cursor": while active, the pencil replaces whatever
// cursor the engine's view and its children would show, at 32 logical pixels
// for the screen the view is on. Only the view is covered, never the frame
// around it. The loaded pencil outlives `deactivate` for the next `activate`.
class PenCursorChannelHandler : public QObject {
 public:
  static constexpr int logicalSize = 32;

  explicit PenCursorChannelHandler(QWidget* view);
  ~PenCursorChannelHandler() override;

  QCoro::Task<tk::ChannelValue> handle(QString method, tk::ChannelValue arguments);

  bool isActive() const { return _active; }
  // The pixel size of the loaded pencil, 0 when none is loaded.
  int loadedSize() const { return _loaded ? _loadedSize : 0; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool loadForViewScale();
  void showOverView();
  void stopShowing();

  QPointer<QWidget> _view;
  bool _active = false;
  bool _shown = false;
  std::optional<QCursor> _loaded;
  int _loadedSize = 0;
};

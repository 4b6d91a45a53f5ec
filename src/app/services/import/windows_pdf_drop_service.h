#pragma once

#include "toolkit/channel/channel_value.h"

#include <QCoroTask>
#include <QStringList>

#include <functional>
#include <map>

namespace tk {
class BinaryMessenger;
}

// Hands the documents that the user drops on the window (the runner reports
// their paths on "vorazo/windows_pdf_drop") to the screen that registered
// last: the workspace while it is open, else the home view. Only supported
// documents that exist get through, in the order of the drop.
class WindowsPdfDropService {
 public:
  using Listener = std::function<QCoro::Task<>(QStringList files)>;

  static WindowsPdfDropService& instance();

  // Serves the drop channel on the app's messenger; later calls do nothing.
  void initialize();
  void initialize(tk::BinaryMessenger& messenger);

  // Ids count up from 1; the newest registration receives the drops.
  int registerListener(Listener listener);
  void unregisterListener(int id);

  // "onFilesDropped" with a list of paths; an argument of another kind is
  // taken and left, and every other method is declined.
  QCoro::Task<tk::ChannelValue> _handleNativeCallAsync(QString method, tk::ChannelValue arguments);
  QCoro::Task<> _dispatchDroppedPathsAsync(QStringList paths);

 private:
  int _lastListenerId = 0;
  // Ids grow, so the last entry is the newest listener.
  std::map<int, Listener> _listeners;
  bool _isInitialized = false;
};

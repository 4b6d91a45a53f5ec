#pragma once

#include "toolkit/channel/method_channel.h"

#include <QCoroTask>

#include <memory>
#include <vector>

// The native stylus text inputs that fields and editors are bound to, in
// the order they were bound. This platform has no native stylus text input:
// nothing is ever bound, so every message below is skipped.
class NativeStylusChannels {
 public:
  using Channel = std::shared_ptr<tk::MethodChannel>;

  void add(Channel channel) { _channels.push_back(std::move(channel)); }
  void remove(const Channel& channel);
  bool isEmpty() const { return _channels.empty(); }

  // Sends the message to every channel in order; a channel whose platform
  // serves nothing is dropped, other failures pass on and end the loop.
  QCoro::Task<> sendToAll(QString method, tk::ChannelValue arguments);

 private:
  std::vector<Channel> _channels;
};

// Sends one message, ignoring a platform that serves nothing.
QCoro::Task<> sendIgnoringMissingHandler(NativeStylusChannels::Channel channel, QString method,
                                         tk::ChannelValue arguments);

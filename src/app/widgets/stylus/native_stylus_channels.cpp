/*
 * Sends method calls to the bound channels one at a time, and unbinds a channel that answers with
 * NotImplementedError.
 */
#include "widgets/stylus/native_stylus_channels.h"

#include "toolkit/channel/not_implemented_error.h"

#include <algorithm>

void NativeStylusChannels::remove(const Channel& channel) { std::erase(_channels, channel); }

QCoro::Task<> NativeStylusChannels::sendToAll(QString method, tk::ChannelValue arguments) {
  // Iterates over a copy, because remove below, or add and remove calls during an await, would
  // invalidate iterators into _channels.
  for (const Channel& channel : std::vector(_channels)) {
    try {
      co_await channel->invokeMethod(method, arguments);
    } catch (const tk::NotImplementedError&) {
      remove(channel);
    }
  }
}

QCoro::Task<> sendIgnoringMissingHandler(NativeStylusChannels::Channel channel, QString method,
                                         tk::ChannelValue arguments) {
  // A null channel counts as nothing to send to.
  if (!channel) co_return;
  try {
    co_await channel->invokeMethod(method, arguments);
  } catch (const tk::NotImplementedError&) {
  }
}

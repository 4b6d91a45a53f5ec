#pragma once

#include "toolkit/channel/channel_value.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <optional>

// Images between the application and the system clipboard, on the channel
// "vorazo/clipboard". Text goes through the toolkit's clipboard directly.
class ClipboardChannelHandler {
 public:
  static QCoro::Task<tk::ChannelValue> handle(QString method, tk::ChannelValue arguments);

  // The clipboard's PNG as it is, else its image as an opaque PNG, else the
  // bytes of the first readable image file of a copied file list.
  static std::optional<QByteArray> readImage();
  // Puts the decoded image on the clipboard; false, leaving the clipboard as
  // it was, when the arguments hold no bytes or the bytes no image.
  static bool writeImage(const tk::ChannelValue& arguments);
};

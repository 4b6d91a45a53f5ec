#pragma once

#include "utils/clipboard/clipboard_payload.h"

#include <QByteArray>
#include <QString>

// An encoded image: rendered by an extraction copy (".jpg") or taken from
// the system clipboard (".png", isFromSystem), which paste sizes otherwise.
class ClipboardImagePayload : public ClipboardPayload {
 public:
  ClipboardImagePayload(QByteArray bytes, QString extension, bool isFromSystem)
      : bytes(std::move(bytes)), extension(std::move(extension)), isFromSystem(isFromSystem) {}

  QByteArray bytes;
  QString extension;
  bool isFromSystem;
};

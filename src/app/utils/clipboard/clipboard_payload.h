#pragma once

#include <QByteArray>
#include <QString>

// What a copy in the application left to paste. Consumers tell the kinds
// apart by their type; a payload holds copies, never the stores' records.
class ClipboardPayload {
 public:
  virtual ~ClipboardPayload() = default;
};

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

class ClipboardTextPayload : public ClipboardPayload {
 public:
  explicit ClipboardTextPayload(QString text) : text(std::move(text)) {}

  QString text;
};

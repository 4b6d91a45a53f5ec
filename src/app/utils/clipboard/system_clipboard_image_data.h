#pragma once

#include <QByteArray>
#include <QString>

// An image read from the system clipboard: bytes, never empty, as PNG.
struct SystemClipboardImageData {
  QByteArray bytes;
  QString extension = QStringLiteral(".png");
};

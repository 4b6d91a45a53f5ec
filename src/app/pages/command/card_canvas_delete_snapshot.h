#pragma once

#include "pages/command/canvas_rows.h"

#include <QByteArray>
#include <QSet>
#include <QString>

#include <map>

// The drawing rows of the canvases of some card contents, as read, with
// the bytes of their picture files; taken once by a card command and used
// by every later deletion and restore. Empty when it holds no rows: names
// and pictures do not count.
struct CardCanvasDeleteSnapshot : CanvasRows {
  QSet<QString> canvasNames;
  // Object id to the bytes of its picture file, for files that could be read.
  std::map<QString, QByteArray> pictureBytes;
};

#pragma once

#include "toolkit/sqlite/sql_types.h"

#include <QByteArray>
#include <QSet>
#include <QString>

#include <map>

// The drawing rows of the canvases of some card contents, as read, with
// the bytes of their picture files; taken once by a card command and used
// by every later deletion and restore.
struct CardCanvasDeleteSnapshot {
  QSet<QString> canvasNames;
  tk::SqlRows drawPaths;
  tk::SqlRows glyphs;
  tk::SqlRows textOrPictureInfos;
  tk::SqlRows tapes;
  tk::SqlRows layers;
  tk::SqlRows canvasConfigs;
  // Object id to the bytes of its picture file, for files that could be read.
  std::map<QString, QByteArray> pictureBytes;

  // No rows at all; names and pictures do not count.
  bool isEmpty() const {
    return drawPaths.empty() && glyphs.empty() && textOrPictureInfos.empty() && tapes.empty() && layers.empty() &&
           canvasConfigs.empty();
  }
};

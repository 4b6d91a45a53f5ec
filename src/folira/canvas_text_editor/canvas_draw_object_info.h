#pragma once

#include <QString>
#include <QtGlobal>

// An object drawn in a page's or canvas's ink layer (stroke, text, picture,
// beautified glyph). Hosts that cache what they painted compare objects by
// id and version: the version changes whenever the object's look changes.
class CanvasDrawObjectInfo {
 public:
  virtual ~CanvasDrawObjectInfo() = default;

  virtual const QString& id() const = 0;
  virtual qint64 version() const = 0;

 protected:
  CanvasDrawObjectInfo() = default;
  CanvasDrawObjectInfo(const CanvasDrawObjectInfo&) = default;
  CanvasDrawObjectInfo& operator=(const CanvasDrawObjectInfo&) = default;
};

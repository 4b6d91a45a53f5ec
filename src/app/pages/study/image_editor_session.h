#pragma once

#include "toolkit/async/life_guard.h"

#include <QCoroTask>
#include <QRect>
#include <QString>
#include <QStringList>

#include <optional>

class QImage;

// The files of one image-editor visit: a normalised copy of the picked image
// (upright by its EXIF orientation), then one file per rotation or crop, in
// the editor's temporary folder. Undo drops the latest; closing deletes all
// but the confirmed one, which the caller deletes once it used it
// (deleteTemporaryFile). The picked file is never touched. Transparent
// images stay PNG; others are written as JPEG.
class ImageEditorSession {
 public:
  static constexpr int normalizedQuality = 95;
  static constexpr int editedQuality = 100;

  static QString temporaryFolder();
  // Deletes a file the editor returned, only when it lies in its folder.
  static void deleteTemporaryFile(const QString& path);
  // The source decoded upright and written to the target path, or beside
  // it with ".png" in place of ".jpg" when it has transparent pixels. The
  // path written, or none when the source cannot be read. Touches nothing
  // but the two files, so it may run on any thread.
  static std::optional<QString> normalize(const QString& sourcePath, const QString& targetPath);

  // Makes the normalised copy on a worker thread, keeping the event loop
  // free for a large photo. False when the image cannot be read; nothing is
  // left behind then, nor when the session is gone before the copy is made.
  QCoro::Task<bool> openAsync(QString sourcePath);
  // Quarter turns: clockwise when true.
  bool rotate(bool clockwise);
  // The rectangle in image pixels, cut to the image.
  bool crop(QRect rect);
  bool canUndo() const { return _history.size() > 1; }
  void undo();
  // Deletes every file made, but the current one when it was confirmed.
  void close(bool confirmed);

  std::optional<QString> currentFile() const;
  const QStringList& history() const { return _history; }

 private:
  // A free name in the temporary folder for the step, ending in ".jpg".
  QString _nextPath(const QString& step) const;
  bool _push(const QImage& image, const QString& step, int quality);

  QString _baseName;
  QStringList _history;
  tk::LifeGuard _life;
};

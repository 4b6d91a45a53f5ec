#pragma once

#include "toolkit/async/life_guard.h"

#include <QCoroTask>
#include <QRect>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QImage;

// The files of one image-editor visit: a normalised copy of the picked image
// (upright by its EXIF orientation), then one file per rotation or crop, in
// the editor's temporary folder. Undo drops the latest; closing deletes all
// but the confirmed one, which the caller deletes once it used it
// (deleteTemporaryFile). The picked file is never touched. Transparent
// images stay PNG; others are written as JPEG. Decoding and encoding run on
// worker threads, one step at a time, so that a large photo never holds up
// the event loop.
class ImageEditorSession {
 public:
  static constexpr int normalizedQuality = 95;
  static constexpr int editedQuality = 100;

  static QString temporaryFolder();
  // Deletes a file the editor returned, only when it lies in its folder.
  static void deleteTemporaryFile(const QString& path);
  // The source decoded upright and written to the target path, or beside
  // it with ".png" in place of ".jpg" when it has transparent pixels. The
  // path written, or none when the source cannot be read or is larger than
  // the image decoder's budget. Touches nothing but the two files, so it
  // may run on any thread.
  static std::optional<QString> normalize(const QString& sourcePath, const QString& targetPath);

  // Makes the normalised copy on a worker thread, keeping the event loop
  // free for a large photo. False when the image cannot be read; nothing is
  // left behind then, nor when the session is gone before the copy is made.
  QCoro::Task<bool> openAsync(QString sourcePath);
  // Quarter turns: clockwise when true. Each edit writes a new file from
  // the current one on a worker thread and makes it current. False, with
  // the current file kept, when it cannot be decoded or written, when
  // another step is running or when the session was closed or gone before
  // the file was made (which is then deleted).
  QCoro::Task<bool> rotateAsync(bool clockwise);
  // The rectangle in image pixels, cut to the image.
  QCoro::Task<bool> cropAsync(QRect rect);
  bool isBusy() const { return _busy; }
  bool canUndo() const { return !_busy && _history.size() > 1; }
  void undo();
  // Deletes every file made, but the current one when it was confirmed.
  void close(bool confirmed);

  std::optional<QString> currentFile() const;
  const QStringList& history() const { return _history; }

 private:
  // A free name in the temporary folder for the step, ending in ".jpg".
  QString _nextPath(const QString& step) const;
  QCoro::Task<bool> _editAsync(QString step, std::function<QImage(const QImage&)> edit);

  QString _baseName;
  QStringList _history;
  bool _busy = false;
  // Counts closings, so that a step finishing after one is dropped.
  int _closings = 0;
  tk::LifeGuard _life;
};

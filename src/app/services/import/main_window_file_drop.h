#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QWidget>

class FileDropBadge;
class QDropEvent;
class QMimeData;
class WindowsPdfDropService;

// The main window's drop target: files dragged from the desktop onto any
// part of the window, text fields included, are taken as a file drop and
// handed to the drop service in the order of the drop, the way the runner
// reports drops on Windows. While such a drag is over the window it shows
// the copy effect and the "导入" badge; a source that does not allow
// copying gets no effect. Other drags keep their usual targets.
class MainWindowFileDrop : public QObject {
 public:
  // Watches the window that holds root from now on; the watcher lives as
  // long as root.
  static MainWindowFileDrop* install(QWidget& root, WindowsPdfDropService& service);

  // The local files a drag carries, in its order; empty for any other drag.
  static QStringList localFiles(const QMimeData* data);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  MainWindowFileDrop(QWidget& root, WindowsPdfDropService& service);
  bool isInWindow(QObject* watched) const;
  FileDropBadge& badge();
  void followDrag(QObject* watched, QDropEvent& drag);

  QPointer<FileDropBadge> _badge;

  QPointer<QWidget> _root;
  WindowsPdfDropService& _service;
};

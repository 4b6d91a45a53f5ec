/*
 * Catches file drags for a whole window through an event filter on the application, ahead of the
 * widgets under the pointer. Enter and move events show the badge and accept the copy; a drop
 * hides the badge and passes the paths to the service. Events without local files, or for other
 * windows, go on untouched.
 */
#include "services/import/main_window_file_drop.h"

#include "services/import/file_drop_badge.h"
#include "services/import/windows_pdf_drop_service.h"
#include "toolkit/async/detach.h"

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

MainWindowFileDrop* MainWindowFileDrop::install(QWidget& root, WindowsPdfDropService& service) {
  return new MainWindowFileDrop(root, service);
}

MainWindowFileDrop::MainWindowFileDrop(QWidget& root, WindowsPdfDropService& service)
    : QObject(&root), _root(&root), _service(service) {
  // Drags reach only widgets that accept drops; the window itself takes
  // every drop that lands beside such a widget.
  root.window()->setAcceptDrops(true);
  // The application's filter sees the events of every widget, which is why eventFilter has to
  // check the window itself. Qt drops the filter when this object is destroyed with root.
  qApp->installEventFilter(this);
}

QStringList MainWindowFileDrop::localFiles(const QMimeData* data) {
  QStringList files;
  if (!data || !data->hasUrls()) return files;
  for (const QUrl& url : data->urls())
    if (url.isLocalFile()) files << url.toLocalFile();
  return files;
}

bool MainWindowFileDrop::isInWindow(QObject* watched) const {
  auto* widget = qobject_cast<QWidget*>(watched);
  return widget && _root && widget->window() == _root->window();
}

FileDropBadge& MainWindowFileDrop::badge() {
  // The window owns the badge. Should it delete the badge, the QPointer turns null and the next
  // drag makes a new one.
  if (!_badge) _badge = new FileDropBadge(*_root->window());
  return *_badge;
}

void MainWindowFileDrop::followDrag(QObject* watched, QDropEvent& drag) {
  QWidget* window = _root->window();
  // The event's position is relative to the watched widget. The cast and mapTo both rely on
  // eventFilter having checked isInWindow first.
  badge().showBeside(static_cast<QWidget*>(watched)->mapTo(window, drag.position().toPoint()));
}

bool MainWindowFileDrop::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type == QEvent::DragLeave) {
    // Moving between widgets leaves one and enters the next in one turn.
    if (_badge && isInWindow(watched)) _badge->hide();
    return false;
  }
  if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop) return false;
  if (!isInWindow(watched)) return false;
  // Enter and move events derive from QDropEvent, so one cast serves all three types.
  auto* drop = static_cast<QDropEvent*>(event);
  const QStringList files = localFiles(drop->mimeData());
  if (files.isEmpty()) return false;
  const bool copyAllowed = drop->possibleActions().testFlag(Qt::CopyAction);
  if (type == QEvent::Drop) {
    if (_badge) _badge->hide();
  } else if (copyAllowed) {
    followDrag(watched, *drop);
  }
  if (!copyAllowed) {
    // Returning true as well keeps the widgets below from taking a drag that was just refused.
    drop->ignore();
    return true;
  }
  // Copy is set explicitly, so that a source proposing a move does not give up its original.
  drop->setDropAction(Qt::CopyAction);
  drop->accept();
  if (type == QEvent::Drop)
    tk::detach(_service._dispatchDroppedPathsAsync(files), QStringLiteral("the dropped files"));
  return true;
}

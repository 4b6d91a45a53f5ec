#include "runner/content_centred_dialogs.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>

namespace {

// Where a dialog's top left lies when it is centred over a widget.
QPoint centredOver(const QWidget& widget, const QWidget& dialog) {
  const QPoint topLeft = widget.mapToGlobal(QPoint(0, 0));
  return topLeft + QPoint(widget.width() / 2 - dialog.width() / 2, widget.height() / 2 - dialog.height() / 2);
}

}  // namespace

ContentCentredDialogs::ContentCentredDialogs(QWidget* window, QWidget* content)
    : QObject(window), _window(window), _content(content) {
  qApp->installEventFilter(this);
}

bool ContentCentredDialogs::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Show && !event->spontaneous()) {
    auto* dialog = qobject_cast<QDialog*>(watched);
    if (dialog && dialog->isWindow() && dialog->parentWidget() && dialog->parentWidget()->window() == _window) {
      centreOverContent(dialog);
    }
  }
  return false;
}

void ContentCentredDialogs::centreOverContent(QWidget* dialog) const {
  // A dialog that placed itself stays there. The toolkit centres the others
  // over the window only after this show event, unless they were moved.
  if (!_content || dialog->testAttribute(Qt::WA_Moved)) return;
  // A move places the frame that the window manager draws around it.
  const QPoint frameOffset = dialog->geometry().topLeft() - dialog->frameGeometry().topLeft();
  dialog->move(centredOver(*_content, *dialog) - frameOffset);
}

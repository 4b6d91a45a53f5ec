#include "runner/content_centred_dialogs.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QTimer>

namespace {

QPoint globalCentre(const QWidget& widget) { return widget.mapToGlobal(QPoint(widget.width() / 2, widget.height() / 2)); }

}  // namespace

ContentCentredDialogs::ContentCentredDialogs(QWidget* window, QWidget* content)
    : QObject(window), _window(window), _content(content) {
  qApp->installEventFilter(this);
}

bool ContentCentredDialogs::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Show && !event->spontaneous()) {
    auto* dialog = qobject_cast<QDialog*>(watched);
    // A dialog that placed itself stays there.
    if (dialog && dialog->isWindow() && isOverWindow(*dialog) && !dialog->testAttribute(Qt::WA_Moved)) {
      awaitPlacement(dialog);
    }
  } else if (event->type() == QEvent::Move && watched == _placing) {
    centreOverContent();
  }
  return false;
}

bool ContentCentredDialogs::isOverWindow(const QWidget& dialog) const {
  return dialog.parentWidget() && dialog.parentWidget()->window() == _window;
}

// The toolkit centres the dialog over the whole window right after its show
// event, before it appears; a dialog it leaves where it is is not waited for
// any longer.
void ContentCentredDialogs::awaitPlacement(QWidget* dialog) {
  _placing = dialog;
  QTimer::singleShot(0, this, [this] { _placing = nullptr; });
}

void ContentCentredDialogs::centreOverContent() {
  QWidget* dialog = _placing;
  _placing = nullptr;
  if (_content) dialog->move(dialog->pos() + globalCentre(*_content) - globalCentre(*_window));
}

// The plainest Qt Widgets program with a window the size of vorazo's and a
// line of text in it, as any window shows (so that both sides set up their
// fonts): the start-up benchmark times it beside vorazo. It reports its
// first frame as vorazo's performance trace does, once the window's first
// paint is done.
#include <QApplication>
#include <QDebug>
#include <QEvent>
#include <QLabel>
#include <QTimer>
#include <QWidget>

namespace {

class FirstFrameReporter : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && !_reported) {
      _reported = true;
      // Queued behind the paint: the frame is done when it runs.
      QTimer::singleShot(0, [] { qDebug().noquote() << "[ZezoVeze] startup.first_frame"; });
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  bool _reported = false;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QWidget window;
  window.setWindowTitle(QStringLiteral("岚屿学册"));
  window.setGeometry(10, 10, 1280, 720);
  QLabel text(QStringLiteral("岚屿学册"), &window);
  text.move(20, 20);
  FirstFrameReporter reporter;
  window.installEventFilter(&reporter);
  window.show();
  return application.exec();
}

// Drags the files named on the command line onto whatever window the
// pointer is released over, as a file manager does. Its small window at the
// top left starts the drag when pressed; the road scripts press it with
// xdotool, move over the target and release.
#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QTimer>
#include <QUrl>
#include <QWidget>

namespace {

// The drop target reads the dragged data from this process after the
// release, so the source stays that long before it quits.
constexpr int kServeDataAfterDropMs = 1000;

class DragSource : public QWidget {
 public:
  explicit DragSource(QList<QUrl> urls) : _urls(std::move(urls)) {}

 protected:
  void mousePressEvent(QMouseEvent*) override {
    auto* drag = new QDrag(this);
    auto* data = new QMimeData;
    data->setUrls(_urls);
    drag->setMimeData(data);
    drag->exec(Qt::CopyAction);
    QTimer::singleShot(kServeDataAfterDropMs, qApp, &QApplication::quit);
  }

 private:
  QList<QUrl> _urls;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QList<QUrl> urls;
  for (const QString& file : QApplication::arguments().mid(1)) urls << QUrl::fromLocalFile(file);
  DragSource source(urls);
  source.setWindowTitle(QStringLiteral("drag-source"));
  source.setGeometry(0, 0, 80, 80);
  source.show();
  return app.exec();
}

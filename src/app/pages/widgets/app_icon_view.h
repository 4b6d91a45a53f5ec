#pragma once

#include <QImage>
#include <QWidget>

class QPainter;

// The application icon, "assets/app_icon.jpg", drawn in rounded corners
// at the size of its box.
class AppIconView : public QWidget {
 public:
  static inline const QString assetPath = QStringLiteral(":/assets/app_icon.jpg");

  AppIconView(int side, QWidget* parent = nullptr);

  static const QImage& image();
  static void paint(QPainter& painter, const QRectF& box);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

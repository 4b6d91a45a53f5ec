#pragma once

#include <QRgb>
#include <QWidget>

// The round initial of a tag: its colour with the name's first character.
class TagBadge : public QWidget {
 public:
  static constexpr int diameter = 20;

  TagBadge(QString name, QRgb color, QWidget* parent = nullptr);
  // The upper-case first character, or "#" for an empty name.
  static QString initialOf(const QString& name);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString _name;
  QRgb _color;
};

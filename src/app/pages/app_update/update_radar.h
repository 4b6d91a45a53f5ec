#pragma once

#include <QWidget>

// The still radar figure of a running update check: four rings, eight
// spokes and a filled centre.
class UpdateRadar : public QWidget {
 public:
  explicit UpdateRadar(bool compact, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

#pragma once

#include <QWidget>

// The panel of the settings screen: the panel colour, and when it stands in
// a box, rounded corners with an outline and, in the light theme, a soft
// shadow. Its content is clipped to the corners.
class SettingsPanelFrame : public QWidget {
 public:
  explicit SettingsPanelFrame(QWidget* parent = nullptr);

  void setBoxed(bool boxed);
  bool isBoxed() const { return _boxed; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void clip();

  bool _boxed = false;
};

#pragma once

#include <QAbstractButton>

// The switch of tool setting panels, drawn at 72 % of a normal switch: the
// track in the tool-setting accent colour when on and light beige when off.
class ToolSettingSwitch : public QAbstractButton {
 public:
  static constexpr QRgb offTrackColor = 0xFFD8CCBF;

  explicit ToolSettingSwitch(QWidget* parent = nullptr);

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

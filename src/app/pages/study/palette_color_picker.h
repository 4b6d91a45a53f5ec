#pragma once

#include <QColor>
#include <QFuture>
#include <QPromise>
#include <QRectF>
#include <QWidget>

#include <optional>

class PaletteChannelSlider;
class PaletteHsvArea;
class QLineEdit;
class QWidget;

// The small colour editor that opens beside a tool setting panel for the
// selected palette slot. It covers the window with a transparent layer
// (the panel included) and shows a 300-wide card: a saturation and
// brightness area with hue and opacity sliders, a hex field, an opacity
// field and a preview. Its result completes exactly once, whatever ends
// it: confirming gives the colour (typed text that was not submitted still
// counts), cancelling, a press outside the card, closePicker() or the
// picker's destruction give none.
class PaletteColorPicker : public QWidget {
 public:
  static constexpr double cardWidth = 300;

  // panel: the tool panel's rectangle in the window's coordinates.
  PaletteColorPicker(QWidget* window, QColor color, QRectF panel);
  ~PaletteColorPicker() override;

  QFuture<std::optional<QColor>> result() const { return _promise.future(); }
  // Completes the result and removes the picker; nothing once complete.
  void closePicker(std::optional<QColor> result = std::nullopt);
  void confirm();

  QColor workingColor() const { return _working; }
  QLineEdit& hexField() const { return *_hexField; }
  QLineEdit& percentField() const { return *_percentField; }
  QWidget& card() const { return *_card; }

  // 14 right of the panel, and 12 inside the window.
  static double leftBeside(double panelLeft, double panelWidth, double windowWidth);
  // Level with the panel, and above an on-screen keyboard of that height.
  static double topBeside(double panelTop, double windowHeight, double keyboardInset);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QWidget* _buildPalettePickerEditor();
  QLineEdit* _buildPaletteTextField(const QString& name, void (PaletteColorPicker::*onSubmitted)());
  void _updateHsv(double hue, double saturation, double value, double alpha);
  void _setWorkingColor(const QColor& color);
  void _submitHex();
  void _submitPercent();
  void _showWorkingColor();
  void _place();

  QPromise<std::optional<QColor>> _promise;
  bool _complete = false;
  QRectF _panel;
  QColor _working;
  // Kept apart from the colour so that a grey or black keeps its hue.
  double _hue = 0;
  QWidget* _card;
  PaletteHsvArea* _area = nullptr;
  PaletteChannelSlider* _hueSlider = nullptr;
  PaletteChannelSlider* _alphaSlider = nullptr;
  QLineEdit* _hexField = nullptr;
  QLineEdit* _percentField = nullptr;
  QWidget* _preview = nullptr;
};

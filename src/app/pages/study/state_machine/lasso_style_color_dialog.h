#pragma once

#include <QColor>
#include <QFuture>
#include <QPromise>
#include <QWidget>

#include <optional>

class PaletteChannelSlider;
class PaletteHsvArea;
class QLabel;
class QLineEdit;
class QScrollArea;

// The dialog of the lasso's style panel that replaces the colour of the
// chosen slot: a hue and saturation area with a hue slider, no opacity,
// the colour's RGB values and hex text, and a hex field. It covers the
// window with a transparent layer that swallows taps and opens right of
// the panel near the top, as tall as the window allows. Its result
// completes once: "确定" gives the colour (the starting one when nothing
// changed), "取消", a tap beside it, closeDialog() or its destruction give
// none.
class LassoStyleColorDialog : public QWidget {
 public:
  static constexpr double dialogWidth = 360;
  static constexpr double areaWidth = 300;
  static constexpr double edge = 12;

  // panelTopLeft: the style panel's corner in the window's coordinates.
  LassoStyleColorDialog(QWidget* window, QColor color, QPointF panelTopLeft);
  ~LassoStyleColorDialog() override;

  QFuture<std::optional<QColor>> result() const { return _promise.future(); }
  // Completes the result and removes the dialog; nothing once complete.
  void closeDialog(std::optional<QColor> result = std::nullopt);
  void confirm() { closeDialog(_pending); }

  QColor pendingColor() const { return _pending; }
  QLineEdit& hexField() const { return *_hexField; }
  QWidget& card() const { return *_card; }

  static double leftBeside(double panelLeft, double windowWidth);
  static double topBeside(double panelTop, double windowHeight);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QWidget* _buildPicker(QWidget* parent);
  void _setPending(const QColor& color);
  void _submitHex();
  void _showPending();
  void _place();

  QPromise<std::optional<QColor>> _promise;
  bool _complete = false;
  QPointF _panelTopLeft;
  QColor _pending;
  // Kept apart from the colour so that a grey or black keeps its hue.
  double _hue = 0;
  QWidget* _card = nullptr;
  QScrollArea* _scroll = nullptr;
  QWidget* _content = nullptr;
  PaletteHsvArea* _area = nullptr;
  PaletteChannelSlider* _hueSlider = nullptr;
  QLabel* _values = nullptr;
  QLineEdit* _hexField = nullptr;
};

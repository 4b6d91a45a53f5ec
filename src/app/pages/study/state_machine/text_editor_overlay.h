#pragma once

#include "controllers/text_style_preference_controller.h"
#include "folira/canvas_text_editor/styled_character_runs.h"
#include "pages/study/shortcuts/open_text_editor.h"
#include "pages/study/state_machine/text_editor_layout.h"
#include "toolkit/rx/subscription.h"

#include <QPointF>
#include <QSizeF>
#include <QTimer>
#include <QTransform>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class CanvasTextEditingChrome;
class StyleToolbar;
class TextEditorController;

// The in-place editor of a text box, laid over the whole page view that
// shows the box: the box is drawn where it lies on the page, turned by its
// rotation about its centre and scaled by the zoom, with its frame, the
// selection, the caret and the input method's composing text. A box that
// would reach below the on-screen keyboard (or the bottom of the view) is
// lifted above it over a dimmed view. Keys and input-method events go to
// the controller; a press outside the box or Escape closes the editor,
// which keeps what was typed. The style toolbar beside the box shows the
// typing style and hands the user's choices to the controller. While it is
// shown the workspace's shortcuts rest, so that typed letters and Ctrl+Z
// reach the text.
class TextEditorOverlay : public QWidget {
  Q_OBJECT

 public:
  struct Options {
    // The box's unrotated top-left corner, global coordinates.
    QPointF topLeft;
    StyledCharacterList characters;
    // Document units.
    QSizeF size;
    double zoom = 1;
    double rotationRadians = 0;
    // Where the caret goes, in screen pixels of the box's unrotated frame;
    // none puts it at the end.
    std::optional<QPointF> initialLocalPos;
    std::function<void()> onClose;
    // The user chose a style explicitly.
    std::function<void(const std::set<ExplicitTextStyleProperty>& properties, const TextStyle& style)> onStyleChosen;
    // The frame whose corner handles set the box's width.
    bool showResizeFrame = true;
    // Document units; none takes four times the largest font size, at
    // least 80.
    std::optional<double> minResizeWidth;
    // Where the on-screen keyboard lies, in window coordinates; empty when
    // none is shown. The input method's by default.
    std::function<QRectF()> keyboardRectangle;
    // The style toolbar's sizes from the box's and back; none shows them as
    // they are.
    std::function<std::optional<double>(double)> fontSizeToDisplay;
    std::function<std::optional<double>(double)> fontSizeFromDisplay;
  };

  enum class ResizeCorner { topLeft, topRight, bottomLeft, bottomRight };

  // Screen pixels the frame's handles reach beyond the text.
  static constexpr double resizeFrameInset = 14;
  static constexpr double resizeHandleSide = 12;
  static constexpr int styleToolbarMargin = 12;
  // Kept free below a box: a toolbar's height and a gap.
  static constexpr double keyboardClearance = 48 + 16;
  // Keyboard changes settle this long before the box follows them.
  static constexpr int keyboardSettleMs = 120;

  // The top at which a box of this on-screen height stays clear of a
  // keyboard of this height at the bottom of a view of this height.
  static double boxTopAboveKeyboard(double top, double boxHeight, double viewHeight, double keyboardHeight);

  TextEditorOverlay(QWidget& context, std::shared_ptr<TextEditorController> controller, Options options);
  ~TextEditorOverlay() override;

  TextEditorController& controller() const { return *_controller; }
  // Closes once; the close callback decides what to keep.
  void close();
  // Widget coordinates of a point of the box in document units.
  QPointF boxToWidget(QPointF boxPoint) const;
  QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
  // The narrowest the corner handles make the box, in document units.
  double minimumResizeWidth() const;
  // Where a corner handle is centred, in widget coordinates.
  QPointF cornerToWidget(ResizeCorner corner) const;
  // Widget coordinates of what the editor shows: its framed box and its
  // style toolbar.
  QRect footprint() const;
  // The box was lifted clear of the keyboard.
  bool isLifted() const;
  // Logical pixels of the overlay the on-screen keyboard covers.
  double keyboardHeight() const { return _keyboardHeight; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  bool focusNextPrevChild(bool) override { return false; }

 private:
  void _buildStyleToolbar();
  void _placeStyleToolbar();
  QTransform _boxTransform() const;
  // The box's unrotated top-left in widget coordinates, lifted clear of
  // the keyboard where needed.
  QPointF _boxOrigin() const;
  QPointF _unliftedOrigin() const;
  double _readKeyboardHeight() const;
  void _keyboardSettled();
  void _relayout();
  // Where two texts begin to differ, and how much of their ends they share
  // after that.
  struct Change {
    std::ptrdiff_t character = 0;
    int codeUnit = 0;
    std::ptrdiff_t keptCharacters = 0;
    int keptUnits = 0;
  };
  static Change _firstChange(const StyledCharacterList& before, const StyledCharacterList& after);
  // Repaints from the line of the unit down to where the lines stand as
  // they stood (the end of the text when they moved), given where that line
  // and the text's end lay before the edit.
  void _repaintFrom(double previousTop, double previousHeight, int codeUnit, std::optional<double> unchangedFrom);
  QRect _chromeRect() const;
  // Repaints where the caret and the selection were and are.
  void _updateChrome();
  int _graphemeAt(QPointF widgetPoint) const;
  int _codeUnitOf(int grapheme) const;
  // The box with its frame, in document units of its own unrotated frame.
  QRectF _boxFrame() const;
  bool _isInsideBox(QPointF widgetPoint) const;
  QSizeF _boxSize() const;
  double _frameInset() const;
  static QPointF _cornerOf(const QSizeF& size, ResizeCorner corner);
  std::optional<ResizeCorner> _cornerAt(QPointF widgetPoint) const;
  void _dragCorner(QPointF globalPoint);
  // Only the handles that meet clip (box coordinates).
  void _paintResizeFrame(QPainter& painter, const QRectF& clip) const;

  std::shared_ptr<TextEditorController> _controller;
  Options _options;
  TextEditorLayout _layout;
  // What _layout shows, to find where an edit begins.
  StyledCharacterList _shownCharacters;
  QRect _shownChrome;
  // Added to the box's place while a left corner widens it, so that its
  // right edge stays.
  QPointF _boxShift;
  struct CornerDrag {
    ResizeCorner corner;
    QPointF startPointer;
    double startWidth = 0;
    QPointF startShift;
  };
  std::optional<CornerDrag> _cornerDrag;
  StyleToolbar* _styleToolbar = nullptr;
  std::unique_ptr<CanvasTextEditingChrome> _chrome;
  double _keyboardHeight = 0;
  QTimer _keyboardTimer;
  QTransform _shownTransform;
  std::vector<tk::Subscription> _subscriptions;
  bool _closed = false;
  // Held while shown: hosts hide the editor when its edit ends and delete
  // it later.
  std::optional<OpenTextEditor> _openEditor;
};

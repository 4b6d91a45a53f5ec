/*
 * Puts an editable text box on top of a context widget and turns mouse, key and input method
 * events into calls on a shared controller. The controller holds the text and answers through
 * notifiers: content changes run _relayout, which finds the changed middle of the text, updates
 * the layout and repaints from the changed line down, while caret and selection changes repaint
 * just their own rectangle. Drawing and hit tests work in box units through _boxTransform, which
 * combines zoom, rotation, the lift above the keyboard and the shift left by a corner drag.
 * close() reports the end once through onClose.
 */
#include "pages/study/state_machine/text_editor_overlay.h"

#include "folira/canvas_text_editor/canvas_text_editing_chrome.h"
#include "folira/canvas_text_editor/text_editor_controller.h"
#include "folira/canvas_text_editor/text_length_limit.h"
#include "pages/study/state_machine/text_editing_marks.h"
#include "pages/study/study_detail_notice.h"
#include "pages/study/style_toolbar.h"
#include "toolkit/async/detach.h"
#include "widgets/stylus/native_stylus_text_input_proxy.h"

#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

bool sameShownCharacter(const StyledCharacter& was, const StyledCharacter& is) {
  return was.char_ == is.char_ && was.style == is.style;
}

QString tooLongMessage() {
  return QStringLiteral("文本框最多容纳 %1 个字，超出的部分未加入").arg(TextLengthLimit::maxCharacters);
}

const QColor resizeFrameColor(0xFF1976D2u);
const QColor activeHandleColor(0xFF0D47A1u);
constexpr double resizeFrameWidth = 1.5;
constexpr double handleTouchHalf = 14;

bool isLeft(TextEditorOverlay::ResizeCorner corner) {
  return corner == TextEditorOverlay::ResizeCorner::topLeft || corner == TextEditorOverlay::ResizeCorner::bottomLeft;
}

constexpr std::array allCorners{TextEditorOverlay::ResizeCorner::topLeft, TextEditorOverlay::ResizeCorner::topRight,
                                TextEditorOverlay::ResizeCorner::bottomLeft, TextEditorOverlay::ResizeCorner::bottomRight};

}  // namespace

// The order matters: the text goes to the controller before the first layout, the layout exists
// before the initial press is turned into a character, and the toolbar exists before the style
// notifier, whose handler uses it, is connected.
TextEditorOverlay::TextEditorOverlay(QWidget& context, std::shared_ptr<TextEditorController> controller,
                                     Options options)
    : QWidget(&context), _controller(std::move(controller)), _options(std::move(options)) {
  setObjectName(QStringLiteral("textEditorOverlay"));
  setGeometry(context.rect());
  setAttribute(Qt::WA_InputMethodEnabled);
  setFocusPolicy(Qt::StrongFocus);
  setMouseTracking(false);
  context.installEventFilter(this);
  if (!_options.keyboardRectangle) {
    _options.keyboardRectangle = [] {
      const QInputMethod* inputMethod = QGuiApplication::inputMethod();
      return inputMethod->isVisible() ? inputMethod->keyboardRectangle() : QRectF();
    };
  }
  show();
  raise();
  _controller->updateInputViewId(this);
  _controller->setEditingTextObject(_options.characters, _options.size);
  _chrome = std::make_unique<CanvasTextEditingChrome>(*_controller, *this);
  _keyboardHeight = _readKeyboardHeight();
  _keyboardTimer.setSingleShot(true);
  _keyboardTimer.setInterval(keyboardSettleMs);
  connect(&_keyboardTimer, &QTimer::timeout, this, [this] { _keyboardSettled(); });
  QInputMethod* inputMethod = QGuiApplication::inputMethod();
  // Each signal restarts the one-shot timer, so a sliding keyboard leads to one reading,
  // keyboardSettleMs after its last move.
  for (const auto signal : {&QInputMethod::keyboardRectangleChanged, &QInputMethod::visibleChanged})
    connect(inputMethod, signal, &_keyboardTimer, qOverload<>(&QTimer::start));
  _relayout();
  if (_options.initialLocalPos) {
    // The position is in zoomed pixels from the box's corner: at zoom 2, (100, 40) is the box
    // point (50, 20). Going through boxToWidget lets _graphemeAt undo the same rotation and lift.
    const QPointF boxPoint = *_options.initialLocalPos / std::max(_options.zoom, 0.001);
    _controller->onPointerDown(_graphemeAt(boxToWidget(boxPoint)));
    _controller->forgetPointerAnchor();
  }
  _buildStyleToolbar();
  _subscriptions.push_back(_controller->contentNotifier.connect([this] { _relayout(); }));
  _subscriptions.push_back(
      _controller->styleNotifier.connect([this] { _styleToolbar->setTextStyle(_controller->currentTextStyle()); }));
  _subscriptions.push_back(_controller->repaintNotifier.connect([this] { _updateChrome(); }));
  _subscriptions.push_back(
      _controller->limitNotifier.connect([this] { StudyDetailNotice::show(*window(), tooLongMessage()); }));
}

TextEditorOverlay::~TextEditorOverlay() { _controller->updateInputViewId(nullptr); }

// Keeps the bottom edge in view at the cost of the top. With a view of 800, a keyboard of 300 and
// a box of 200 at 500, the limit is 500 less keyboardClearance, so the box goes to 300 less
// keyboardClearance. A box taller than the limit gets a negative top. Without a keyboard the limit
// still lies keyboardClearance above the view's bottom.
double TextEditorOverlay::boxTopAboveKeyboard(double top, double boxHeight, double viewHeight, double keyboardHeight) {
  const double limit = viewHeight - keyboardHeight - keyboardClearance;
  return top + boxHeight > limit ? limit - boxHeight : top;
}

// The keyboard's rectangle is in window coordinates; what it covers of this
// overlay is what the box must stay above.
double TextEditorOverlay::_readKeyboardHeight() const {
  const QRectF keyboard = _options.keyboardRectangle();
  if (!window() || keyboard.isEmpty()) return 0;
  // With the overlay's bottom at 800 in the window and the keyboard's top at 500, 300 is covered.
  // A keyboard that begins below the overlay would give a negative number, hence the floor of
  // zero.
  const double bottom = mapTo(window(), QPointF(0, height())).y();
  return std::max(0.0, bottom - keyboard.top());
}

void TextEditorOverlay::_keyboardSettled() {
  const double height = _readKeyboardHeight();
  if (std::abs(height - _keyboardHeight) < 0.5) return;
  _keyboardHeight = height;
  _relayout();
  update();
}

QPointF TextEditorOverlay::_unliftedOrigin() const { return mapFromGlobal(_options.topLeft); }

QPointF TextEditorOverlay::_boxOrigin() const {
  const QPointF origin = _unliftedOrigin();
  const double boxHeight = _boxSize().height() * _options.zoom;
  return {origin.x(), std::min(origin.y(), boxTopAboveKeyboard(origin.y(), boxHeight, height(), _keyboardHeight))};
}

// Leaves _boxShift out, so a box moved by dragging a left corner does not count as lifted.
bool TextEditorOverlay::isLifted() const { return _boxOrigin().y() < _unliftedOrigin().y(); }

void TextEditorOverlay::_buildStyleToolbar() {
  StyleToolbar::Callbacks callbacks;
  callbacks.onStyleChanged = [this](const TextStyle& style) { _controller->setCurrentTextStyle(style); };
  callbacks.onExplicitStyleChange = [this](const TextStyle&, const TextStyle& next, const StyleToolbar::Properties& changed) {
    if (_options.onStyleChosen) _options.onStyleChosen(changed, next);
  };
  callbacks.fontSizeToDisplay = _options.fontSizeToDisplay;
  callbacks.fontSizeFromDisplay = _options.fontSizeFromDisplay;
  _styleToolbar = new StyleToolbar(_controller->currentTextStyle(), std::move(callbacks), this);
  _placeStyleToolbar();
  _styleToolbar->show();
}

// Below the box, or above it where there is no room below, so that it never
// hides what is typed; centred on the box as far as the overlay allows, and
// never under the on-screen keyboard.
void TextEditorOverlay::_placeStyleToolbar() {
  const int margin = styleToolbarMargin;
  const int barHeight = StyleToolbar::barHeight;
  const int barWidth = std::min(_styleToolbar->sizeHint().width(), std::max(width() - 2 * margin, 0));
  const QRect box = _boxTransform().mapRect(_boxFrame()).toAlignedRect();
  const int visibleHeight = height() - int(std::ceil(_keyboardHeight));
  const int below = box.bottom() + 1 + margin;
  const int above = box.top() - margin - barHeight;
  const bool fitsBelow = below + barHeight <= visibleHeight - margin;
  const bool fitsAbove = above >= margin;
  // Decides when neither side has room: with 400 visible and a box from 50 to 380, the 20 below
  // lose against the 50 above, and the clamp further down pushes the bar back into view.
  const bool roomierBelow = visibleHeight - box.bottom() >= box.top();
  const int top = fitsBelow || (!fitsAbove && roomierBelow) ? below : above;
  const int left = (box.left() + box.right() - barWidth) / 2;
  // std::clamp needs a lower bound that is not above the upper one; the inner max keeps that true
  // in an overlay smaller than the bar and its margins.
  _styleToolbar->setGeometry(std::clamp(left, margin, std::max(margin, width() - margin - barWidth)),
                             std::clamp(top, margin, std::max(margin, visibleHeight - margin - barHeight)), barWidth,
                             barHeight);
}

QRect TextEditorOverlay::footprint() const {
  QRect shown = _boxTransform().mapRect(_boxFrame()).toAlignedRect();
  if (_styleToolbar && _styleToolbar->isVisible()) shown |= _styleToolbar->geometry();
  return shown;
}

void TextEditorOverlay::close() {
  if (_closed) return;
  // Set before the callback, so a close() called from within onClose returns at once. The widget
  // neither hides nor deletes itself here.
  _closed = true;
  tk::detach(NativeStylusTextInputProxy::deactivateAllNativeInputsAsync(), QStringLiteral("the stylus text inputs"));
  if (_options.onClose) _options.onClose();
}

QTransform TextEditorOverlay::_boxTransform() const {
  const QPointF origin = _boxOrigin() + _boxShift;
  const QPointF centre = QPointF(_boxSize().width(), _boxSize().height()) * _options.zoom / 2;
  // Each call applies before the ones above it: a point is scaled, moved so that the centre is at
  // zero, turned, then moved into place. At zoom 2 without rotation, a 100 by 50 box at (10, 20)
  // has a centre offset of (100, 50), and its corner (100, 50) goes to (200, 100), then (100, 50),
  // then (210, 120).
  QTransform transform;
  transform.translate(origin.x() + centre.x(), origin.y() + centre.y());
  transform.rotateRadians(_options.rotationRadians);
  transform.translate(-centre.x(), -centre.y());
  transform.scale(_options.zoom, _options.zoom);
  return transform;
}

QPointF TextEditorOverlay::boxToWidget(QPointF boxPoint) const { return _boxTransform().map(boxPoint); }

// Brings the layout, the controller's content height, the repaint region and the toolbar in line
// with the text. It compares with _shownCharacters, which holds what was last laid out, composing
// text included, so the end of a composition shows up as an ordinary change.
void TextEditorOverlay::_relayout() {
  const QSizeF size = _controller->editedSize().value_or(_options.size);
  // A copy only while the input method composes: a key press in a long
  // text must not cost a copy of it.
  const bool composing = !_controller->composingText().isEmpty();
  const StyledCharacterList composed =
      composing ? TextEditingMarks::composedCharacters(*_controller) : StyledCharacterList();
  const StyledCharacterList& shown = composing ? composed : _controller->characters();
  const Change change = _firstChange(_shownCharacters, shown);
  // Both are read before the update replaces the layout. The unit means the same place in old and
  // new text, since everything before it is equal.
  const double previousTop = _layout.cursorRect(change.codeUnit).top();
  const double previousHeight = _layout.height();
  const auto unchangedFrom = _layout.update(shown, change.codeUnit, change.keptUnits, size.width());
  // Taken as shown before the height grows, which lays the text out again.
  _shownCharacters.erase(_shownCharacters.begin() + change.character,
                         _shownCharacters.end() - change.keptCharacters);
  // Only the changed middle is swapped: from abcd to abXd, character is 2 and keptCharacters is 1,
  // so c goes and X comes in.
  _shownCharacters.insert(_shownCharacters.begin() + change.character, shown.begin() + change.character,
                          shown.end() - change.keptCharacters);
  _controller->updateContentHeight(_layout.height());
  _repaintFrom(previousTop, previousHeight, change.codeUnit, unchangedFrom);
  // The box grows with its text.
  if (_styleToolbar) _placeStyleToolbar();
  // A taller box stands elsewhere when it is lifted or turned about its
  // centre: all of it moved.
  const QTransform placed = _boxTransform();
  if (placed != _shownTransform) update();
  _shownTransform = placed;
}


TextEditorOverlay::Change TextEditorOverlay::_firstChange(const StyledCharacterList& before,
                                                          const StyledCharacterList& after) {
  Change change;
  for (; change.character < std::ptrdiff_t(std::min(before.size(), after.size())); ++change.character) {
    const StyledCharacter& was = before[std::size_t(change.character)];
    if (!sameShownCharacter(was, after[std::size_t(change.character)])) break;
    change.codeUnit += int(was.char_.size());
  }
  // The common end may not reach into the common start. From aa to aaa the start takes both old
  // characters, shorter is 0 and the change is an insertion at index 2; without this limit the
  // same characters would count twice and the erase range in _relayout would turn inside out.
  // Equal lists give a change at the very end with nothing kept.
  const std::ptrdiff_t shorter = std::ptrdiff_t(std::min(before.size(), after.size())) - change.character;
  for (; change.keptCharacters < shorter; ++change.keptCharacters) {
    const StyledCharacter& was = *(before.end() - change.keptCharacters - 1);
    if (!sameShownCharacter(was, *(after.end() - change.keptCharacters - 1))) break;
    change.keptUnits += int(was.char_.size());
  }
  return change;
}

// Lines above the first changed character keep their place; everything
// from its line down to the end of the longer text may flow anew. Below
// the text the box is empty, and its frame only moves when the box grows,
// which it does to the height of the text.
void TextEditorOverlay::_repaintFrom(double previousTop, double previousHeight, int codeUnit,
                                     std::optional<double> unchangedFrom) {
  const QSizeF size = _controller->editedSize().value_or(_options.size);
  // A shortened word may jump back to the line above and a longer one drop to the next, so the
  // higher of the old and new places counts.
  const double top = std::min(previousTop, _layout.cursorRect(codeUnit).top());
  const double bottom = unchangedFrom ? *unchangedFrom : std::max(previousHeight, _layout.height());
  const double pad = _frameInset() + 2 / std::max(_options.zoom, 0.001);
  const QRectF changed(-pad, top - pad, size.width() + 2 * pad, bottom - top + 2 * pad);
  update(_boxTransform().mapRect(changed).toAlignedRect().adjusted(-2, -2, 2, 2));
}

int TextEditorOverlay::_codeUnitOf(int grapheme) const { return TextEditingMarks::codeUnitOf(*_controller, grapheme); }

int TextEditorOverlay::_graphemeAt(QPointF widgetPoint) const {
  return TextEditingMarks::graphemeAt(_layout, *_controller, _boxTransform().inverted().map(widgetPoint));
}

QSizeF TextEditorOverlay::_boxSize() const { return _controller->editedSize().value_or(_options.size); }

// In document units: the handles reach as far at every zoom.
double TextEditorOverlay::_frameInset() const {
  return (_options.showResizeFrame ? resizeFrameInset : 0) / std::max(_options.zoom, 0.001);
}

QRectF TextEditorOverlay::_boxFrame() const {
  const double pad = _frameInset();
  return QRectF(QPointF(), _boxSize()).adjusted(-pad, -pad, pad, pad);
}

bool TextEditorOverlay::_isInsideBox(QPointF widgetPoint) const {
  return _boxFrame().contains(_boxTransform().inverted().map(widgetPoint));
}

// A minimum from the options wins, but is raised to 1 if smaller. Otherwise four times the largest
// font size counts, at least 80: sizes 16 and 30 give 120, 16 alone gives 64 and so 80. Text with
// no sizes falls back on the typing style, then on 24, which gives 96.
double TextEditorOverlay::minimumResizeWidth() const {
  if (_options.minResizeWidth) return std::max(*_options.minResizeWidth, 1.0);
  double largest = 0;
  for (const StyledCharacter& character : _controller->characters())
    largest = std::max(largest, character.style.fontSize.value_or(0));
  if (largest <= 0) largest = _controller->currentTextStyle().fontSize.value_or(24);
  return std::max(largest * 4, 80.0);
}

QPointF TextEditorOverlay::_cornerOf(const QSizeF& size, ResizeCorner corner) {
  const bool right = !isLeft(corner);
  const bool bottom = corner == ResizeCorner::bottomLeft || corner == ResizeCorner::bottomRight;
  return {right ? size.width() : 0, bottom ? size.height() : 0};
}

QPointF TextEditorOverlay::cornerToWidget(ResizeCorner corner) const { return boxToWidget(_cornerOf(_boxSize(), corner)); }

// The reach is a square of constant size on screen: at zoom 2 it is 7 units each way. Where a
// small box lets two squares overlap, the first corner in allCorners wins.
std::optional<TextEditorOverlay::ResizeCorner> TextEditorOverlay::_cornerAt(QPointF widgetPoint) const {
  if (!_options.showResizeFrame) return std::nullopt;
  const QPointF boxPoint = _boxTransform().inverted().map(widgetPoint);
  const double reach = handleTouchHalf / std::max(_options.zoom, 0.001);
  for (const ResizeCorner corner : allCorners) {
    const QPointF offset = boxPoint - _cornerOf(_boxSize(), corner);
    if (std::abs(offset.x()) <= reach && std::abs(offset.y()) <= reach) return corner;
  }
  return std::nullopt;
}

// The pointer's movement along the box's own axis sets the width; the
// height follows the text.
void TextEditorOverlay::_dragCorner(QPointF globalPoint) {
  if (!_cornerDrag || _options.zoom <= 0) return;
  const QPointF moved = globalPoint - _cornerDrag->startPointer;
  const double angle = -_options.rotationRadians;
  // The x part of the movement after turning it back by the box's rotation. With the box turned a
  // quarter, dragging 10 down the screen gives 0 - 10 * sin(-90°) = 10 along the box.
  const double along = moved.x() * std::cos(angle) - moved.y() * std::sin(angle);
  const bool left = isLeft(_cornerDrag->corner);
  // A left corner widens the box when dragged the other way: 20 pixels to the left at zoom 2 add
  // 10. The minimum applies here already, so the shift below uses the width really reached.
  const double width = std::max(_cornerDrag->startWidth + (left ? -along : along) / _options.zoom, minimumResizeWidth());
  // Worked out anew from the start of the drag at each move, so rounding and time spent at the
  // minimum width leave no drift.
  _boxShift = _cornerDrag->startShift;
  if (left) {
    // Turned about its centre, a box that grows by g moves its right edge
    // by half of g along the screen's x and half along its own axis.
    const double half = -(width - _cornerDrag->startWidth) * _options.zoom / 2;
    // Unturned, 10 units more at zoom 2 make half -10 and the shift -20 on x: the box gains 20
    // pixels to the left and its right edge stays.
    _boxShift += QPointF(half * (1 + std::cos(_options.rotationRadians)), half * std::sin(_options.rotationRadians));
  }
  _controller->updateActiveTextMaxWidth(width);
  update();
}

// Where the caret and the selection are drawn, in widget coordinates.
QRect TextEditorOverlay::_chromeRect() const {
  const int start = _codeUnitOf(_controller->selectionStart());
  const int end = _codeUnitOf(_controller->selectionEnd()) + int(_controller->composingText().size());
  const QRectF from = _layout.cursorRect(start);
  const QRectF to = _layout.cursorRect(end);
  const double width = _controller->editedSize().value_or(_options.size).width();
  // Across lines the selection may touch either side, so the full width is taken. A bare caret has
  // no width at all; the pad below gives it some.
  const QRectF box = from.top() == to.top() ? QRectF(from.topLeft(), to.bottomRight())
                                            : QRectF(0, from.top(), width, to.bottom() - from.top());
  const double pad = 2 / std::max(_options.zoom, 0.001);
  return _boxTransform().mapRect(box.adjusted(-pad, -pad, pad, pad)).toAlignedRect().adjusted(-2, -2, 2, 2);
}

void TextEditorOverlay::_updateChrome() {
  const QRect now = _chromeRect();
  // The old place is included so that a caret or selection that moved away is erased there.
  update(_shownChrome.united(now));
  _shownChrome = now;
}

void TextEditorOverlay::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // Lifted, the box no longer lies over its own place: the view behind it
  // is dimmed and the box made opaque.
  const bool lifted = isLifted();
  if (lifted) painter.fillRect(rect(), QColor(0, 0, 0, 100));
  painter.setTransform(_boxTransform());
  painter.fillRect(QRectF(QPointF(), _boxSize()), lifted ? QColor(Qt::white) : QColor(255, 255, 255, 100));
  // For a turned box this is the rectangle around the exposed part, so lines may be drawn
  // needlessly but none is missed.
  const QRectF clip = _boxTransform().inverted().mapRect(QRectF(event->rect()));
  TextEditingMarks::paintSelection(painter, _layout, *_controller);
  _layout.paint(painter, QPointF(), clip);
  TextEditingMarks::paintCaret(painter, _layout, *_controller, 1 / std::max(_options.zoom, 0.001));
  if (_options.showResizeFrame) _paintResizeFrame(painter, clip);
}

void TextEditorOverlay::_paintResizeFrame(QPainter& painter, const QRectF& clip) const {
  // Under the zoomed painter, sizes multiplied by this stay constant on screen: at zoom 2, 1.5 *
  // 0.5 is 0.75 units, drawn as 1.5 pixels.
  const double pixel = 1 / std::max(_options.zoom, 0.001);
  painter.setPen(QPen(resizeFrameColor, resizeFrameWidth * pixel));
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(QRectF(QPointF(), _boxSize()));
  const double side = resizeHandleSide * pixel;
  for (const ResizeCorner corner : allCorners) {
    const bool active = _cornerDrag && _cornerDrag->corner == corner;
    painter.setPen(QPen(active ? activeHandleColor : resizeFrameColor, resizeFrameWidth * pixel));
    painter.setBrush(Qt::white);
    const QPointF center = _cornerOf(_boxSize(), corner);
    const QRectF handle(center - QPointF(side / 2, side / 2), QSizeF(side, side));
    // A key repaints the lines it changed; the handles far from them stay
    // as they were drawn.
    const double reach = resizeFrameWidth * pixel + 2 * pixel;
    if (!clip.intersects(handle.adjusted(-reach, -reach, reach, reach))) continue;
    painter.drawRoundedRect(handle, 2 * pixel, 2 * pixel);
  }
}

void TextEditorOverlay::mousePressEvent(QMouseEvent* event) {
  if (!_isInsideBox(event->position())) {
    close();
    return;
  }
  setFocus(Qt::MouseFocusReason);
  // Handles come before text, since their reach extends into the box over the characters there.
  if (const auto corner = _cornerAt(event->position())) {
    _cornerDrag = CornerDrag{*corner, event->globalPosition(), _boxSize().width(), _boxShift};
    update();
    return;
  }
  _controller->onPointerDown(_graphemeAt(event->position()), event->modifiers() & Qt::ShiftModifier);
}

void TextEditorOverlay::mouseMoveEvent(QMouseEvent* event) {
  if (!(event->buttons() & Qt::LeftButton)) return;
  if (_cornerDrag) return _dragCorner(event->globalPosition());
  _controller->onPointerMove(_graphemeAt(event->position()));
}

void TextEditorOverlay::mouseReleaseEvent(QMouseEvent* event) {
  // The controller never saw the press that began this drag, so it gets no release either.
  if (_cornerDrag) {
    _cornerDrag.reset();
    update();
    return;
  }
  _controller->onPointerUp(_graphemeAt(event->position()));
}

void TextEditorOverlay::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    close();
    return;
  }
  // What the controller leaves goes to QWidget, which ignores the event so that it can travel on
  // to the parent.
  if (!_controller->handleFocusKeyEvent(*event)) QWidget::keyPressEvent(event);
}

void TextEditorOverlay::keyReleaseEvent(QKeyEvent* event) {
  if (!_controller->handleFocusKeyEvent(*event)) QWidget::keyReleaseEvent(event);
}

void TextEditorOverlay::inputMethodEvent(QInputMethodEvent* event) { _controller->handleInputMethodEvent(*event); }

void TextEditorOverlay::focusInEvent(QFocusEvent* event) {
  QWidget::focusInEvent(event);
  _controller->focusChanged(true);
}

void TextEditorOverlay::focusOutEvent(QFocusEvent* event) {
  QWidget::focusOutEvent(event);
  _controller->focusChanged(false);
}

void TextEditorOverlay::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Held from show to hide; the check keeps a repeated show event from making a second one.
  if (!_openEditor) _openEditor.emplace();
}

void TextEditorOverlay::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  _openEditor.reset();
}

QVariant TextEditorOverlay::inputMethodQuery(Qt::InputMethodQuery query) const {
  switch (query) {
    case Qt::ImEnabled: return true;
    case Qt::ImCursorRectangle: return _boxTransform().mapRect(_layout.cursorRect(_codeUnitOf(_controller->caret()))).toRect();
    case Qt::ImAnchorRectangle:
      return _boxTransform().mapRect(_layout.cursorRect(_codeUnitOf(_controller->anchor()))).toRect();
    case Qt::ImInputItemClipRectangle: return _boxTransform().mapRect(QRectF(QPointF(), _boxSize())).toRect();
    // Enter breaks the line; nothing is capitalised on its own.
    case Qt::ImHints: return int(Qt::ImhMultiLine | Qt::ImhNoAutoUppercase);
    case Qt::ImEnterKeyType: return int(Qt::EnterKeyReturn);
    // The caret and anchor positions below index this string in UTF-16 units, as Qt strings count,
    // so character indices are converted: after one character of two units the caret is at 2.
    case Qt::ImSurroundingText: return _controller->plainText();
    case Qt::ImCursorPosition: return _codeUnitOf(_controller->caret());
    case Qt::ImAnchorPosition: return _codeUnitOf(_controller->anchor());
    case Qt::ImCurrentSelection: return _controller->selectedText();
    default: return QWidget::inputMethodQuery(query);
  }
}

bool TextEditorOverlay::eventFilter(QObject* watched, QEvent* event) {
  // The context's resize is only watched: the base class lets the event go on to it. The keyboard
  // may now cover a different part of the overlay, so its height is read again once things settle.
  if (watched == parent() && event->type() == QEvent::Resize) {
    setGeometry(parentWidget()->rect());
    _placeStyleToolbar();
    _keyboardTimer.start();
  }
  return QWidget::eventFilter(watched, event);
}

/*
 * Hosts the editing canvas, passing width down and height and text changes up. An offered width
 * goes to the controller a frame later, the canvas lays itself out again, and its new height
 * becomes this widget's fixed height. A new revision replaces the whole canvas.
 */
#include "pages/study/card_rich_text_editor.h"

#include "folira/canvas_text_editor/text_editor_controller.h"
#include "pages/study/card_rich_text_canvas.h"

#include <QResizeEvent>

#include <cmath>

CardRichTextEditor::CardRichTextEditor(Options options, QWidget* parent)
    : QWidget(parent), _options(std::move(options)), _frames(this) {
  _textSubscription = _options.controller->contentNotifier.connect([this] { _notifyTextChanged(); });
  _startCanvas(_options.characters);
}

CardRichTextEditor::~CardRichTextEditor() = default;

void CardRichTextEditor::setRevision(int revision, const StyledCharacterList& characters) {
  // The same revision leaves the running edit and its caret alone, even if other characters come
  // with it.
  if (revision == _options.revision) return;
  _options.revision = revision;
  _startCanvas(characters);
}

void CardRichTextEditor::_startCanvas(const StyledCharacterList& characters) {
  // Deleted before the new canvas is made: its destructor clears the controller's input view,
  // which would otherwise undo the new canvas's registration.
  delete _canvas;
  // Set before the canvas starts the edit, so that the start is not reported as a change.
  _handedCharacters = characters;
  const QSizeF size(_lastWidth, CardRichTextCanvas::emptyTextHeight);
  _canvas = new CardRichTextCanvas(_options.controller, characters, size, _options.invertColors, this);
  _canvas->setObjectName(QStringLiteral("card_rich_text_canvas_%1_%2").arg(_options.key).arg(_options.revision));
  _canvas->onHeightChanged = [this] { _followCanvasHeight(); };
  _canvas->show();
  _followCanvasHeight();
}

void CardRichTextEditor::_notifyTextChanged() {
  const TextEditorController& controller = *_options.controller;
  if (!controller.editingText() || controller.characters() == _handedCharacters) return;
  // Stored before the callback runs, so a notice raised inside it with the same text is not passed
  // on again.
  _handedCharacters = controller.characters();
  if (_options.onChanged) _options.onChanged(_handedCharacters);
}

void CardRichTextEditor::offerWidth(double width) {
  if (!std::isfinite(width) || width <= 0) width = _lastWidth;
  // A width replaced by the last one differs by 0 and ends here. Skipped widths are not stored, so
  // small steps add up: from 300, 300.4 is skipped but 300.8 is taken.
  if (std::abs(width - _lastWidth) <= widthTolerance) return;
  _lastWidth = width;
  const QPointer<CardRichTextEditor> alive(this);
  // Reads _lastWidth when it runs, so several offers within one frame all end at the newest width.
  _frames.afterNextFrame([alive] {
    if (alive) alive->_options.controller->updateActiveTextMaxWidth(alive->_lastWidth);
  });
}

void CardRichTextEditor::_followCanvasHeight() {
  if (!_canvas) return;
  // The resize this causes comes back through resizeEvent with an unchanged width, which
  // offerWidth drops, so the two do not chase each other.
  setFixedHeight(_canvas->height());
  updateGeometry();
}

QSize CardRichTextEditor::sizeHint() const {
  return {int(std::ceil(_lastWidth)), _canvas ? _canvas->height() : int(CardRichTextCanvas::emptyTextHeight)};
}

void CardRichTextEditor::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  offerWidth(event->size().width());
}

#pragma once

#include "folira/canvas_text_editor/styled_character_runs.h"
#include "toolkit/rx/subscription.h"
#include "toolkit/ui/frame_scheduler.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class CardRichTextCanvas;
class TextEditorController;

// A typed card content edited in place, as wide as the card editor lets it
// be and as high as its text. Every change of the edited text reaches the
// change callback as a copy of the characters; a new revision (after undo
// or redo) starts the edit again from the characters given with it.
class CardRichTextEditor : public QWidget {
 public:
  struct Options {
    std::shared_ptr<TextEditorController> controller;
    StyledCharacterList characters;
    int revision = 0;
    std::function<void(const StyledCharacterList&)> onChanged;
    bool invertColors = false;
    // The card editor's key of this view.
    QString key;
  };

  // Widths closer than this to the last one lay nothing out again.
  static constexpr double widthTolerance = 0.5;

  explicit CardRichTextEditor(Options options, QWidget* parent = nullptr);
  ~CardRichTextEditor() override;

  void setRevision(int revision, const StyledCharacterList& characters);
  // The width the parent offers; one that is not finite and positive keeps
  // the last width. A new width reaches the controller after this frame.
  void offerWidth(double width);
  double lastWidth() const { return _lastWidth; }
  // The editing view, named "card_rich_text_canvas_" + key + "_" + revision.
  CardRichTextCanvas* canvas() const { return _canvas; }

  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void _startCanvas(const StyledCharacterList& characters);
  void _notifyTextChanged();
  void _followCanvasHeight();

  Options _options;
  double _lastWidth = 1;
  // What the change callback was last given, so that a change of the size
  // alone tells it nothing.
  StyledCharacterList _handedCharacters;
  QPointer<CardRichTextCanvas> _canvas;
  tk::FrameScheduler _frames;
  tk::Subscription _textSubscription;
};

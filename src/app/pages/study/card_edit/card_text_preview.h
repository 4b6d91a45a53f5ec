#pragma once

#include "folira/canvas_text_editor/styled_character_runs.h"

#include <QLabel>

#include <functional>

// A typed card text that is not being edited, drawn with its runs' styles
// in the card font at 16 pixels; a tap on it calls onTap.
class CardTextPreview : public QLabel {
 public:
  static constexpr double displayFontSize = 16;

  CardTextPreview(const StyledCharacterList& characters, bool invertColors, QWidget* parent = nullptr);

  void setCharacters(const StyledCharacterList& characters);
  // Rich text of the runs; an empty text shows the hint "点击输入内容".
  static QString htmlOf(const StyledCharacterList& characters, bool invertColors, const QColor& baseColor);

  std::function<void()> onTap;

 protected:
  void mousePressEvent(QMouseEvent* event) override;

 private:
  bool _invertColors;
};

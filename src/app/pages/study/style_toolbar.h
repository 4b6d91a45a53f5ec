#pragma once

#include "controllers/text_style_preference_controller.h"
#include "folira/canvas_text_editor/text_style.h"

#include <QWidget>

#include <functional>
#include <optional>
#include <set>

class QToolButton;

// The row of text-style controls shown while rich text is edited: font,
// size, bold, italic, underline, text colour and background colour. It
// shows one style and reports every new style the user makes; it writes
// nothing itself. The owner's style, set again with setTextStyle, always
// wins over a local change.
class StyleToolbar : public QWidget {
  Q_OBJECT

 public:
  using Properties = std::set<ExplicitTextStyleProperty>;
  struct Callbacks {
    std::function<void(const TextStyle& style)> onStyleChanged;
    std::function<void(const TextStyle& old, const TextStyle& next, const Properties& changed)> onExplicitStyleChange;
    // Stored size to shown size and back; none shows the stored size.
    std::function<std::optional<double>(double)> fontSizeToDisplay;
    std::function<std::optional<double>(double)> fontSizeFromDisplay;
  };

  static constexpr int barHeight = 48;
  static constexpr double defaultFontSize = 24;
  static constexpr QRgb defaultTextSwatch = 0xFF0D1B36;
  static constexpr QRgb pressedFill = 0xFF238FF2;
  static const std::vector<double>& fontSizes();
  static const std::vector<QRgb>& textColors();
  static const std::vector<QRgb>& backgroundColors();

  StyleToolbar(TextStyle style, Callbacks callbacks, QWidget* parent = nullptr);

  void setTextStyle(const TextStyle& style);
  const TextStyle& textStyle() const { return _style; }
  // The size the size chip shows, without decimals.
  QString shownFontSize() const;

  // The user's choices, as the controls make them.
  void chooseFontFamily(const QString& family);
  void chooseFontSize(const QString& shown);
  void toggleBold();
  void toggleItalic();
  void toggleUnderline();
  void chooseColor(QRgb color);
  void chooseBackgroundColor(QRgb color);

  // The properties whose values differ, in the order of the controls.
  static Properties changedProperties(const TextStyle& old, const TextStyle& next);

 private:
  void _updateTextStyle(const TextStyle& next);
  void _refresh();
  QToolButton* _chip(const QString& caption);
  QToolButton* _toggle(const QString& label, const QString& tooltip, std::function<void()> onTap);

  TextStyle _style;
  Callbacks _callbacks;
  QToolButton* _font = nullptr;
  QToolButton* _size = nullptr;
  QToolButton* _bold = nullptr;
  QToolButton* _italic = nullptr;
  QToolButton* _underline = nullptr;
  QToolButton* _color = nullptr;
  QToolButton* _background = nullptr;
};

#pragma once

#include "folira/widgets/e_extract_display_style.h"

#include <QAbstractButton>
#include <QColor>

#include <functional>

enum class ExtractStylePreviewKind { text, rect };

// A tile for one display style of extracts: a small preview of a text or
// rectangle extract drawn in that style and, with a label, the style's
// name under it. The selected tile has a blue frame.
class ExtractStyleChoiceButton : public QAbstractButton {
 public:
  struct Options {
    EExtractDisplayStyle style = EExtractDisplayStyle::borderFill;
    QColor color;
    ExtractStylePreviewKind kind = ExtractStylePreviewKind::text;
    bool selected = false;
    std::function<void()> onTap;
    bool showLabel = true;
    bool compact = false;
  };

  static QString labelOf(EExtractDisplayStyle style);

  ExtractStyleChoiceButton(QWidget* parent, Options options);

  bool isSelectedStyle() const { return _options.selected; }
  void setSelectedStyle(bool selected);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void _paintPreview(class QPainter& painter, const QRectF& area) const;

  Options _options;
};

/*
 * Draws a card's styled text in a label. The constructor and setCharacters pass the characters
 * through htmlOf, which builds the HTML that QLabel then lays out. A press goes the other way, out
 * through onTap.
 */
#include "pages/study/card_edit/card_text_preview.h"

#include "pages/widgets/card_text_span_html.h"
#include "utils/card_rich_text_helper.h"

#include <QMouseEvent>

CardTextPreview::CardTextPreview(const StyledCharacterList& characters, bool invertColors, QWidget* parent)
    : QLabel(parent), _invertColors(invertColors) {
  setWordWrap(true);
  setTextFormat(Qt::RichText);
  setContentsMargins(12, 10, 12, 10);
  setCursor(Qt::IBeamCursor);
  setCharacters(characters);
}

void CardTextPreview::setCharacters(const StyledCharacterList& characters) {
  const QColor base = palette().color(QPalette::WindowText);
  setText(htmlOf(characters, _invertColors, base));
}

QString CardTextPreview::htmlOf(const StyledCharacterList& characters, bool invertColors, const QColor& baseColor) {
  // Tested on the plain text, so characters that yield none also show the hint, in its fixed grey
  // whatever the base colour or inversion.
  if (CardRichTextHelper::toPlainText(characters).isEmpty()) {
    return QStringLiteral("<span style=\"font-size:16px;color:#667085\">点击输入内容</span>");
  }
  TextStyle base = CardRichTextHelper::defaultStyle();
  base.fontSize = displayFontSize;
  base.color = baseColor.rgba();
  const auto scaled = CardRichTextHelper::scaleForDisplay(characters, displayFontSize);
  return QStringLiteral("<div style=\"line-height:132%\">%1</div>")
      .arg(CardTextSpanHtml::of(CardRichTextHelper::buildTextSpan(scaled, base, invertColors, false)));
}

void CardTextPreview::mousePressEvent(QMouseEvent* event) {
  // The queued call carries its own copy of onTap, and Qt drops it if this view is deleted first.
  // With no onTap set, the press stays with QLabel.
  if (onTap) {
    // The tap may rebuild the body, which deletes this view.
    QMetaObject::invokeMethod(this, [tap = onTap] { tap(); }, Qt::QueuedConnection);
    event->accept();
    return;
  }
  QLabel::mousePressEvent(event);
}

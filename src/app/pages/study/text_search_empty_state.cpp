/*
 * Shows a centred icon, title and text in a scroll area and switches between two sets of sizes by
 * height. The constructor builds the labels once. After that, both a change of height class and
 * applyPalette() go through _applySizes(), which sets sizes and colours together because they
 * share the same style sheets.
 */
#include "pages/study/text_search_empty_state.h"

#include "pages/study/text_search_palette.h"

#include <QLabel>
#include <QResizeEvent>
#include <QVBoxLayout>

TextSearchEmptyState::TextSearchEmptyState(QWidget* parent, const QString& icon, const QString& title,
                                           const QString& text)
    : QScrollArea(parent) {
  setFrameShape(QFrame::NoFrame);
  setWidgetResizable(true);
  viewport()->setAutoFillBackground(false);
  // Made without a parent because setWidget() takes ownership. The layout is filled before that
  // call, as QScrollArea expects.
  auto* content = new QWidget;
  content->setAutoFillBackground(false);
  _icon = new QLabel(icon, content);
  _title = new QLabel(title, content);
  _text = new QLabel(text, content);
  auto* layout = new QVBoxLayout(content);
  // This stretch and the one at the end share the spare height, which keeps the labels in the
  // middle.
  layout->addStretch();
  _icon->setAlignment(Qt::AlignCenter);
  _title->setAlignment(Qt::AlignCenter);
  _text->setAlignment(Qt::AlignCenter);
  _text->setWordWrap(true);
  _title->setObjectName(QStringLiteral("text_search_empty_title"));
  layout->addWidget(_icon, 0, Qt::AlignHCenter);
  layout->addWidget(_title);
  layout->addWidget(_text);
  layout->addStretch();
  setWidget(content);
  _applySizes();
}

void TextSearchEmptyState::resizeEvent(QResizeEvent* event) {
  QScrollArea::resizeEvent(event);
  // The limit itself is not compact: 149 pixels are, 150 are not.
  const bool compact = event->size().height() < compactBelowHeight;
  // Style sheets are set again only when the limit is crossed, not at every step of a resize.
  if (compact == _compact) return;
  _compact = compact;
  _applySizes();
}

void TextSearchEmptyState::applyPalette() { _applySizes(); }

void TextSearchEmptyState::_applySizes() {
  const TextSearchPalette& palette = TextSearchPalette::of(*this);
  // The corner radius follows the square by integer division: 62 / 4 gives 15 and 44 / 4 gives 11.
  const int square = _compact ? 44 : 62;
  _icon->setFixedSize(square, square);
  _icon->setStyleSheet(QStringLiteral("background: %1; color: %2; border-radius: %3px; font-size: %4px;")
                           .arg(palette.iconSquare.name(), palette.accent.name())
                           .arg(square / 4)
                           .arg(_compact ? 22 : 30));
  _title->setStyleSheet(QStringLiteral("font-size: %1px; font-weight: 800; color: %2;")
                            .arg(_compact ? 15 : 17)
                            .arg(palette.text.name()));
  _text->setStyleSheet(QStringLiteral("font-size: 13px; color: %1;").arg(palette.secondaryText.name()));
  static_cast<QVBoxLayout*>(widget()->layout())->setSpacing(_compact ? 8 : 16);
}

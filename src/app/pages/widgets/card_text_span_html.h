#pragma once

struct CardTextSpan;
class QString;

// Rich text for a label: one span a piece of card text, its style set
// inline, children nested inside their parent.
class CardTextSpanHtml {
 public:
  static QString of(const CardTextSpan& span);
};

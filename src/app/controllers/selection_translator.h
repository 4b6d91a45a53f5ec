#pragma once

#include <QString>

// Shows a text on the translation page of the card panel: the panel's tab
// turns to that page and the page looks the text up.
class SelectionTranslator {
 public:
  virtual ~SelectionTranslator() = default;

  virtual void translate(const QString& text) = 0;
};

#pragma once

#include <QString>
#include <QStringList>

// Payloads of copies, and the characters of pasted text.
class ClipboardPayloadFactory {
 public:
  // The user-perceived characters of pasted plain text, one entry per
  // grapheme cluster, so that an emoji or a letter with its combining mark
  // stays whole; each becomes one styled character of the pasted text.
  static QStringList plainTextCharacters(const QString& text);
};

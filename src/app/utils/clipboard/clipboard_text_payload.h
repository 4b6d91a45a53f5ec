/*
 * Carries copied text to paste, moved in whole and kept without any style.
 */
#pragma once

#include "utils/clipboard/clipboard_payload.h"

#include <QString>

class ClipboardTextPayload : public ClipboardPayload {
 public:
  explicit ClipboardTextPayload(QString text) : text(std::move(text)) {}

  QString text;
};

#pragma once

#include "database/models/doc_card_content.h"
#include "toolkit/rx/rx.h"

// One loaded card content. Views of the content repaint whenever its
// version changes, so every change of the record in memory bumps it.
struct DocCardContentEx {
  explicit DocCardContentEx(DocCardContent record) : content(std::move(record)) {}

  DocCardContent content;
  tk::Rx<qint64> version;

  void refresh() { version.set(version.value() + 1); }
};

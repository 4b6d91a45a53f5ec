#pragma once

#include "database/models/text_or_picture_info.h"

#include <memory>
#include <optional>
#include <vector>

// A stored text box or picture in memory. The store keeps one wrapper per
// object from its load or insertion to its deletion or the next reload and
// swaps the record inside it on updates, so tools and painters may hold it.
struct TextOrPictureEx {
  TextOrPictureInfo textOrPictureInfo;
  // False while a tool shows its own copy; painting and hit tests skip it.
  bool isVisable = true;
  // Raised on every change of record or visibility; painters key their
  // caches of the object's look on it.
  qint64 version = 1;

  TextOrPictureEx copyWith(TextOrPictureInfo record, std::optional<bool> visible = std::nullopt) const {
    return {std::move(record), visible.value_or(isVisable), version};
  }
};

using TextOrPictureExList = std::vector<std::shared_ptr<TextOrPictureEx>>;

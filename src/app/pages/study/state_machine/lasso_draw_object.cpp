/*
 * Empties and copies a lasso selection, making new instances of strokes and objects because their
 * lists hold shared pointers.
 */
#include "pages/study/state_machine/lasso_draw_object.h"

void LassoDrawObject::clear() {
  textOrPictures.clear();
  drawPaths.clear();
  tapes.clear();
  glyphs.clear();
}

LassoDrawObject LassoDrawObject::deepCopy() const {
  LassoDrawObject copy;
  for (const auto& object : textOrPictures)
    copy.textOrPictures.push_back(std::make_shared<TextOrPictureEx>(object->copyWith(object->textOrPictureInfo.copyWith())));
  for (const auto& stroke : drawPaths) copy.drawPaths.push_back(std::make_shared<DrawPath>(stroke->copyWith()));
  // Tapes and glyphs are held by value, so assigning the vectors already copies the elements.
  copy.tapes = tapes;
  copy.glyphs = glyphs;
  return copy;
}

std::vector<TextOrPictureInfo> LassoDrawObject::objectRecords() const {
  std::vector<TextOrPictureInfo> records;
  for (const auto& object : textOrPictures) records.push_back(object->textOrPictureInfo);
  return records;
}

std::shared_ptr<TextOrPictureEx> LassoDrawObject::copyOf(const TextOrPictureEx& stored) {
  return std::make_shared<TextOrPictureEx>(stored.copyWith(stored.textOrPictureInfo.copyWith(), true));
}

std::shared_ptr<DrawPath> LassoDrawObject::copyOf(const DrawPath& stored) {
  auto copy = std::make_shared<DrawPath>(stored.copyWith());
  // The stored stroke may be hidden while the selection shows its copy, so its flag must not carry
  // over.
  copy->visable = true;
  return copy;
}

/*
 * Keeps drawn objects in one flat vector, where an object is identified by its document path
 * together with its id. Most in-place edits pass a small function to a private helper, which does
 * the refusal check and the lookup and returns the function's own verdict. Adding and deleting
 * work on the vector directly and check the refusal themselves. The page and canvas queries give
 * empty lists whatever is stored.
 */
#pragma once

#include "controllers/draw_object_controller.h"

#include <algorithm>
#include <iterator>
#include <vector>

// The text and picture objects in memory; writes can be refused.
class FakeDrawObjectController : public DrawObjectController {
 public:
  QCoro::Task<void> reloadAsync() override { co_return; }
  std::optional<TextOrPictureInfo> getDrawInfo(const QString& filePathName, const QString& id) const override {
    const auto found = std::find_if(objects.begin(), objects.end(), [&](const TextOrPictureInfo& object) {
      return object.filePathName == filePathName && object.id == id;
    });
    // The caller gets a copy, so changing it does not touch the stored object.
    return found == objects.end() ? std::nullopt : std::optional(*found);
  }
  QCoro::Task<bool> updateDrawObjectsAsync(std::vector<TextOrPictureInfo> changed) override {
    if (refuseWrites) co_return false;
    for (const TextOrPictureInfo& object : changed) {
      // The helper's result is dropped here: an object that is not stored is skipped and the call
      // still reports true. Only refuseWrites makes this update fail.
      change(object.filePathName, object.id, [&](TextOrPictureInfo& held) {
        held = object;
        return true;
      });
    }
    co_return true;
  }
  QCoro::Task<bool> addDrawInfoAsync(TextOrPictureInfo object) override {
    if (refuseWrites) co_return false;
    objects.push_back(std::move(object));
    co_return true;
  }
  QCoro::Task<bool> deleteDrawInfoAsync(QString filePathName, QString id) override {
    const auto found = std::find_if(objects.begin(), objects.end(), [&](const TextOrPictureInfo& object) {
      return object.filePathName == filePathName && object.id == id;
    });
    // The end check has to come before the erase, since erasing the end iterator is undefined.
    // Objects after the erased one move up and keep their order.
    if (refuseWrites || found == objects.end()) co_return false;
    objects.erase(found);
    co_return true;
  }
  QCoro::Task<bool> updateTransformAsync(QString id, QString filePathName, qint64 pageNumber,
                                         EPositionType positionType, double height, double offsetX, double offsetY,
                                         double radian, double width) override {
    co_return change(filePathName, id, [&](TextOrPictureInfo& object) {
      object = object.copyWith({.pageNumber = pageNumber,
                                .positionType = positionType,
                                .offsetX = offsetX,
                                .offsetY = offsetY,
                                .width = width,
                                .height = height,
                                .radian = radian});
      return true;
    });
  }
  QCoro::Task<bool> updateTextAsync(StyledCharacterList chars, QString filePathName, QString id, double height,
                                    double width) override {
    co_return change(filePathName, id, [&](TextOrPictureInfo& object) {
      // Only text objects take styled characters; for another type the false travels back through
      // the helper as the result, with size and characters unchanged.
      if (object.type != EDrawType::text) return false;
      object.updateChars(chars);
      object.width = width;
      object.height = height;
      return true;
    });
  }
  QCoro::Task<bool> updateLockedAsync(QString id, QString filePathName, bool isLocked) override {
    co_return change(filePathName, id, [&](TextOrPictureInfo& object) {
      // Locking applies to pictures alone, so a text object with a matching id reports failure and
      // keeps its flag.
      if (object.type != EDrawType::picture) return false;
      object.isLocked = isLocked;
      return true;
    });
  }

  TextOrPictureExList getDocumentDrawInfo(const QString& filePathName) const override {
    TextOrPictureExList found;
    for (const TextOrPictureInfo& object : objects) {
      // New shared wrappers are made on each call, so pointers from two calls differ even for the
      // same object.
      if (object.filePathName == filePathName) found.push_back(std::make_shared<TextOrPictureEx>(TextOrPictureEx{object}));
    }
    return found;
  }
  TextOrPictureExList getPageDrawInfo(const QString&, qint64) const override { return {}; }
  TextOrPictureExList queryCanvasObjects(const QString&, const QRectF&) override { return {}; }
  void replaceUnVisible(TextOrPictureExList) override {}

  std::vector<TextOrPictureInfo> objects;
  bool refuseWrites = false;

 private:
  // Runs apply on the first object that matches both path and id, and stops there. False can mean
  // a refusal, no match, or that apply itself turned the object down.
  template <typename Change>
  bool change(const QString& filePathName, const QString& id, Change apply) {
    if (refuseWrites) return false;
    for (TextOrPictureInfo& object : objects) {
      if (object.filePathName == filePathName && object.id == id) return apply(object);
    }
    return false;
  }
};

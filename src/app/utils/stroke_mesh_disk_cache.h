#pragma once

#include "database/models/draw_path.h"

#include <QCoroTask>
#include <QString>

#include <optional>

// Ties the fountain-pen strokes of the documents in view to their document's
// mesh entry, so that meshes built for them can be kept beside the stroke
// cache entry of the same key. At most four documents are held; the oldest
// goes first.
class StrokeMeshDiskCache {
 public:
  static constexpr int documentLimit = 4;

  // Makes the key the current document and ties to it every stroke whose
  // strokeAlgorithmVersion is 1 or more, by id and lastUpdateTime.
  // ("register" itself is a C++ keyword.)
  static void registerDocument(const QString& key, const DrawPathList& strokes);
  // Registers the strokes; meshes kept for them are restored by the stroke
  // geometry that captures them.
  static QCoro::Task<void> attachAsync(QString key, DrawPathList strokes);
  // The key of the document that the stroke, as last updated then, belongs
  // to, if it is held.
  static std::optional<QString> documentKeyOf(const QString& strokeId, qint64 lastUpdateTimeMs);
};

#pragma once

#include "database/models/draw_path.h"
#include "folira/drawpath/fountain_stroke_geometry.h"
#include "toolkit/channel/channel_value.h"

#include <QByteArray>
#include <QCoroTask>
#include <QRectF>
#include <QString>

#include <chrono>
#include <memory>
#include <vector>

// The final opaque meshes of the fountain-pen strokes of the documents in
// view, kept on disk beside the stroke document cache entry of the same key
// (the key followed by ".mesh.bin"), so that a document opened again shows
// its fountain strokes without building their outlines. A finished mesh is
// its outline; rows share the meshes with their strokes and the file holds
// the outlines' contours. Meshes are captured from the fountain geometry as
// it finishes them and saved in batches a few seconds later; attaching a
// document gives every mesh still valid for its strokes back to the
// geometry. Any failure only costs the rebuild.
class StrokeMeshDiskCache {
 public:
  static constexpr std::size_t documentLimit = 4;
  // The budget of a document, for its rows and the file read back, grows
  // with the strokes registered with it: budgetPerStroke for each, within
  // minimumBudget and maximumBudget.
  static constexpr qint64 budgetPerStroke = 8LL * 1024;
  static constexpr qint64 minimumBudget = 16LL * 1024 * 1024;
  static constexpr qint64 maximumBudget = 256LL * 1024 * 1024;
  static qint64 budgetFor(std::size_t strokeCount);

  // One captured stroke: its id, the vertices key it was built under, its
  // finished meshes in drawing order (shared with the stroke) and its final
  // bounds.
  struct MeshRow {
    QString id;
    QString signature;
    VertexMeshList meshes;
    QRectF bounds;
  };

  // Installs the capture hook, makes sure the key has a document entry (a
  // fifth document evicts the one registered first) and ties the point list
  // of every fountain stroke to it. ("register" itself is a C++ keyword.)
  static void registerDocument(const QString& key, const DrawPathList& strokes);
  // Registers the strokes, then restores the valid meshes of the document's
  // file into the fountain geometry. File, type, range and format failures
  // are logged and end the restore, never the caller.
  static QCoro::Task<void> attachAsync(QString key, DrawPathList strokes);
  // After a write renewed a document's key: its entry goes on under the new
  // key (saved soon) without the meshes of the removed strokes, and the added
  // ones are registered with it; the document now holds strokeCount strokes.
  // A stroke both removed and added was stored again and keeps its mesh until
  // it is captured anew. Costs the changed strokes only. Without an entry
  // under either key nothing happens: the next opening registers the
  // document.
  static void moveDocument(const QString& fromKey, const QString& toKey, const DrawPathList& removed,
                           const DrawPathList& added, std::size_t strokeCount);

  // The rows of the mesh file of key; FormatError unless it holds
  // [4, key, rows] within the budget, ChannelCodecError for a file of far
  // more values than its size can hold as rows.
  static std::vector<tk::ChannelValue> _decode(const QByteArray& bytes, const QString& key, qint64 budget);
  // A row's share of the document's budget.
  static qint64 _rowBytes(const MeshRow& row);

  // The time between a capture and the save it starts.
  static void setSaveDelay(std::chrono::milliseconds delay);

 private:
  struct MeshDocument;
  // Ties a point list to the document and stroke it belongs to; attached to
  // the list, so it ends with it and never keeps it alive.
  struct MeshOwner;

  static std::vector<std::shared_ptr<MeshDocument>>& _documents();

  // The hook the fountain geometry calls with each stroke's finished opaque
  // meshes.
  static void _capture(const StrokePointList& points, const QString& signature, const VertexMeshList& meshes,
                       const QRectF& bounds);
  static void _scheduleSave(const std::shared_ptr<MeshDocument>& document);
  static QCoro::Task<void> _saveAsync(std::shared_ptr<MeshDocument> document);
  static std::shared_ptr<MeshDocument> _documentOf(const QString& key);
  // Ties the point lists of the fountain strokes to the document, whose
  // budget grows to that of strokeCount strokes.
  static void _tie(const std::shared_ptr<MeshDocument>& document, const DrawPathList& strokes, std::size_t strokeCount);
  static void _evictOldestBeyondLimit();
};

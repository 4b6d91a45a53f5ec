#pragma once

#include "database/models/e_brush_type.h"
#include "database/models/e_path_type.h"
#include "database/models/e_position_type.h"
#include "folira/drawpath/draw_point.h"
#include "folira/drawpath/stroke_point_list.h"
#include "toolkit/json/json.h"

#include <QByteArray>
#include <QCoroTask>
#include <QDateTime>
#include <QFuture>
#include <QRgb>

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

class DrawPath;
using DrawPathList = std::vector<std::shared_ptr<DrawPath>>;

// One pen stroke. Its points are one immutable list shared by every copy
// that keeps them; giving a stroke other points gives it another list (only
// through copyWith). The identity of the list tells caches whether the
// points changed: geometry attaches to it, the points text is encoded for it
// on a worker, and the stroke remembers which list its row holds, so saving
// a stroke whose points did not change neither encodes nor rewrites them.
// The record lives on the event loop.
class DrawPath {
 public:
  // Widths are millimetres; rows of any other unit version are refused.
  static constexpr qint64 unitVersion = 1;
  using Points = std::shared_ptr<const StrokePointList>;

  struct Init {
    QString id;
    QString studySetId;
    QString filePathName;
    QString layerId;
    qint64 pageNumber;
    EBrushType brushType;
    EPathType pathType;
    QRgb color;
    double baseStrokeWidth;
    qint64 opacity;
    // Taken as it is, never copied; none stands for no points.
    Points points;
    EPositionType positionType;
    double offsetXOfPage;
    double offsetYOfPage;
    double width;
    double height;
    qint64 coordinateUnitVersion = 1;
    qint64 strokeAlgorithmVersion = 0;
    double traceCalmness = 0.3;
    QDateTime creationTime = QDateTime::currentDateTime();
    QDateTime lastUpdateTime = QDateTime::currentDateTime();
    bool visable = true;
  };

  struct Changes {
    std::optional<QString> id;
    std::optional<QString> studySetId;
    std::optional<QString> filePathName;
    std::optional<QString> layerId;
    std::optional<qint64> pageNumber;
    std::optional<QRgb> color;
    std::optional<double> baseStrokeWidth;
    std::optional<Points> points;
    std::optional<EPositionType> positionType;
    std::optional<double> offsetXOfPage;
    std::optional<double> offsetYOfPage;
    std::optional<double> width;
    std::optional<double> height;
    std::optional<QDateTime> creationTime;
    std::optional<QDateTime> lastUpdateTime;
    std::optional<bool> visable;
  };

  // A row's points text decoded away from the event loop.
  struct StoredPoints {
    Points points;

    // Plain data only: for a worker. Raises as DrawPointText::decode.
    static StoredPoints decode(std::string_view text);
  };

  explicit DrawPath(Init init);

  // The row map; the points only when includePoints is true, encoded here
  // unless preparePointEncodingAsync encoded them for the current list.
  tk::Json toMap(bool includePoints = true) const;
  // The stroke of a row, its points decoded from the row's "points" text.
  // Refuses rows whose widths were never migrated (FormatError), missing or
  // mistyped values (tk::JsonError) and indexes or times out of range.
  static DrawPath fromMap(const tk::Json& map);
  // The stroke of a row whose "points" text was decoded into stored; the
  // row's own "points", if any, is not read.
  static DrawPath fromMap(const tk::Json& map, StoredPoints stored);
  // The stroke of a row's other values with points from elsewhere (a cache),
  // which the row is not known to hold.
  static DrawPath fromMap(const tk::Json& map, Points points);
  // As fromMap, but a row that cannot be read is logged with its id and
  // gives none, so that one bad row never keeps the others of a document
  // from loading. Rows whose widths were never migrated still raise.
  static std::shared_ptr<DrawPath> fromStoredRow(const tk::Json& row, std::optional<StoredPoints> stored = std::nullopt);

  // Gives a stroke stored without size its size and origin from its points.
  void repairMissingDimensions();
  // A copy without changes.points shares the list and its encoding; the
  // copy always knows which list the row of the same id holds.
  DrawPath copyWith(const Changes& changes) const;
  DrawPath copyWith() const;

  // The UTF-8 JSON text of the points: the encoding prepared for the current
  // list, else encoded here.
  QByteArray encodedPointsUtf8() const;
  // Whether the text of the current list is prepared.
  bool hasValidPointEncoding() const;
  // Whether the row of this stroke's id holds exactly the points of list.
  bool rowHoldsPoints(const StrokePointList& list) const;
  // The row now holds written; its prepared text is no longer needed.
  void markPointsPersisted(const StrokePointList& written);

  // Names this version of the stroke for the stroke caches: id, ":" and the
  // last-update time in milliseconds since the epoch.
  QString strokeKey() const;
  // The one shared list of the current points, never none. Geometry
  // computed for the stroke attaches to it and lives as long as it.
  const Points& pointList() const { return _points; }

  // Encodes the points of every stroke that needs it in one background job
  // and adopts the results of strokes whose list did not change meanwhile.
  // Lists already encoded or being encoded are not encoded again. Raises
  // the job's error.
  static QCoro::Task<void> preparePointEncodingAsync(DrawPathList strokes);

  QString id;
  QString studySetId;
  QString filePathName;
  QString layerId;
  qint64 pageNumber;
  EBrushType brushType;
  EPathType pathType;
  QRgb color;
  double baseStrokeWidth;
  qint64 coordinateUnitVersion;
  qint64 opacity;
  qint64 strokeAlgorithmVersion;
  double traceCalmness;
  EPositionType positionType;
  double offsetXOfPage;
  double offsetYOfPage;
  double width;
  double height;
  QDateTime creationTime;
  QDateTime lastUpdateTime;
  // False while a tool draws the stroke itself. Never stored.
  bool visable;

 private:
  using EncodedBatch = std::shared_ptr<const std::vector<QByteArray>>;
  // The text of one list; the serial names the list without keeping it.
  struct PointEncoding {
    std::uint64_t serial;
    QByteArray text;
  };
  struct PendingPointEncoding {
    std::uint64_t serial;
    QFuture<EncodedBatch> job;
    std::size_t index;
  };

  static Init initFromMap(const tk::Json& map);
  static DrawPath storedStroke(Init init);
  // Finished fountain geometry of the original's points stays valid for a
  // copy with equal points or a new stroke key.
  void carryFountainResultsFrom(const DrawPath& original) const;
  bool _repairMissingDimensions();
  bool _encodes(const StrokePointList& list) const;
  static QCoro::Task<void> _acceptPendingEncoding(std::shared_ptr<DrawPath> stroke);

  // Relative to (offsetXOfPage, offsetYOfPage).
  Points _points;
  std::optional<PointEncoding> _encoding;
  // The serial of the list the stroke's row holds, as last read or written.
  std::optional<std::uint64_t> _persistedSerial;
  std::shared_ptr<PendingPointEncoding> _pendingEncoding;
};

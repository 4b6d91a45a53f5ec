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

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

class DrawPath;
using DrawPathList = std::vector<std::shared_ptr<DrawPath>>;

// One pen stroke. Its points are stored as JSON text, which is costly to
// make for long strokes and for many strokes at once, so a stroke keeps the
// text of its points together with the values it was made from and the
// text its row is known to hold: saving a stroke whose points did not
// change neither encodes nor rewrites them. The record lives on the event
// loop; only the samples of a background encoding leave it.
class DrawPath {
 public:
  // Widths are millimetres; rows of any other unit version are refused.
  static constexpr qint64 unitVersion = 1;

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
    std::vector<DrawPoint> points;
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
    std::optional<std::vector<DrawPoint>> points;
    std::optional<EPositionType> positionType;
    std::optional<double> offsetXOfPage;
    std::optional<double> offsetYOfPage;
    std::optional<double> width;
    std::optional<double> height;
    std::optional<QDateTime> creationTime;
    std::optional<QDateTime> lastUpdateTime;
    std::optional<bool> visable;
  };

  // A row's points text decoded away from the event loop: the points, their
  // x, y and pressure values in a row, and the text itself as UTF-8.
  struct StoredPoints {
    std::vector<DrawPoint> points;
    std::vector<double> samples;
    QByteArray text;

    // Plain data only: for a worker. Raises as DrawPointText::decode.
    static StoredPoints decode(std::string_view text);
  };

  explicit DrawPath(Init init);

  // The row map; the points only when includePoints is true.
  tk::Json toMap(bool includePoints = true) const;
  // decodedPoints stand in for the row's "points" text when given. Refuses
  // rows whose widths were never migrated (FormatError), missing or mistyped
  // values (tk::JsonError) and indexes or times out of range.
  static DrawPath fromMap(const tk::Json& map, std::optional<std::vector<DrawPoint>> decodedPoints = std::nullopt);
  // The stroke of a row whose "points" text was decoded into stored; the
  // row's own "points", if any, is not read.
  static DrawPath fromMap(const tk::Json& map, StoredPoints stored);

  // Gives a stroke stored without size its size and origin from its points.
  void repairMissingDimensions();
  // Points not given are copied with their encodings; the copy always keeps
  // the text known to be in the row of the same id.
  DrawPath copyWith(const Changes& changes) const;
  DrawPath copyWith() const;

  // The UTF-8 JSON text of the points, from the cache while it still
  // describes the current points.
  QByteArray _encodePoints() const;
  // The same bytes: the text is kept as UTF-8.
  QByteArray encodedPointsUtf8() const { return _encodePoints(); }
  bool hasPersistedPoints(std::string_view text) const;
  // Whether the cached text describes the current points.
  bool hasValidPointEncoding() const;

  // Names this version of the stroke for the stroke caches: id, ":" and the
  // last-update time in milliseconds since the epoch.
  QString strokeKey() const;
  // The one shared point list of the current points. Geometry computed for
  // the stroke attaches to it and lives as long as it: the list is kept while
  // the points stay the same (copies that keep the points share it) and
  // replaced once they changed.
  std::shared_ptr<const StrokePointList> pointList() const;

  // Encodes the points of every stroke that needs it in one background job
  // and adopts the results of strokes whose points did not change meanwhile.
  // Strokes already encoded or being encoded are not encoded again. Raises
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
  // Relative to (offsetXOfPage, offsetYOfPage).
  std::vector<DrawPoint> points;
  EPositionType positionType;
  double offsetXOfPage;
  double offsetYOfPage;
  double width;
  double height;
  QDateTime creationTime;
  QDateTime lastUpdateTime;
  // False while a tool draws the stroke itself. Never stored.
  bool visable;
  // The points text the stroke's row holds, as last read or written.
  std::optional<QByteArray> persistedPointsJson;

 private:
  using EncodedBatch = std::shared_ptr<const std::vector<QByteArray>>;
  struct _PendingPointEncoding {
    std::vector<double> snapshot;
    QFuture<EncodedBatch> job;
    std::size_t index;
  };

  static Init initFromMap(const tk::Json& map);
  // Finished fountain geometry of the original's points stays valid for a
  // copy with equal points or a new stroke key.
  void carryFountainResultsFrom(const DrawPath& original) const;
  // Primes the cache with the row's text unless the repair moved the points.
  void adoptStoredText(QByteArray text, std::vector<double> samples);
  bool _repairMissingDimensions();
  bool samplesDescribePoints(const std::vector<double>& samples) const;
  std::vector<double> samples() const;
  static QCoro::Task<void> _acceptPendingEncoding(std::shared_ptr<DrawPath> stroke);

  mutable std::shared_ptr<const StrokePointList> _pointList;
  mutable std::optional<QByteArray> _encodedText;
  mutable std::optional<std::vector<double>> _encodedSamples;
  std::shared_ptr<_PendingPointEncoding> _pendingEncoding;
};

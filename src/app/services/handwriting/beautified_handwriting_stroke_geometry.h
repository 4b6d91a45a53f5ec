#pragma once

#include "database/models/draw_path.h"

#include <vector>

// The geometry that puts handwritten strokes in recognition order: stroke
// bounds, the writing order, the split into text lines and the character
// clusters of a line. Pure computation; lengths in the units of the
// strokes' surface, y growing downwards.
struct BeautifiedHandwritingStrokeGeometry {
  struct _PathBounds {
    double left;
    double top;
    double right;
    double bottom;

    // Each at least 1.
    double height() const;
    double width() const;
  };

  struct _PathMetrics {
    std::shared_ptr<DrawPath> path;
    std::size_t inputIndex;
    _PathBounds bounds;
  };

  struct _PathLineGroup {
    std::vector<_PathMetrics> metrics;
    double left;
    double right;
    double top;
    double bottom;
    double totalWidth;

    static _PathLineGroup fromMetric(const _PathMetrics& metric);
    void add(const _PathMetrics& metric);
    double averageHeight() const;
    DrawPathList sortedPaths() const;
  };

  static _PathBounds _resolvePathBounds(const DrawPath& stroke);
  static std::vector<_PathMetrics> metricsOf(const DrawPathList& strokes);
  static double _resolveSameLineTolerance(const std::vector<_PathMetrics>& metrics);
  static bool _hasEnoughVerticalOverlap(const _PathBounds& a, const _PathBounds& b);
  // Writing order: creation time first; strokes of one time by row, then
  // from the left, then by id.
  static DrawPathList _sortPathsForRecognition(const DrawPathList& strokes);
  // Non-empty lines, the top one first, each in input order.
  static std::vector<DrawPathList> _splitPathsIntoLines(const DrawPathList& strokes);
  static std::vector<_PathLineGroup> _mergeCompactCharacterLineGroups(std::vector<_PathLineGroup> groups);
  static double _resolveCharacterClusterGapThreshold(const std::vector<_PathMetrics>& metrics);
  // Characters from left to right, each in writing order.
  static DrawPathList _sortLinePathsBySpatialCharacterClusters(const DrawPathList& line);
  static double _resolveRepresentativePathHeight(const DrawPathList& strokes);

  // -1, 0 or 1 by the total order of doubles: -0 before +0, NaN after
  // every number.
  static int compareTotal(double a, double b);
};

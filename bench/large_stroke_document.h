/*
 * Strokes are computed from their index, so the content is the same in each process, and they
 * reach the database in batches through the stroke repository. The first call of instance()
 * creates the temporary directory, points the DataDir setting at it and writes the first surface;
 * later calls return the same object. Call instance() before writeSurface, which does not set up a
 * directory itself.
 */
#pragma once

// One document of 20,000 strokes of 100 points each (2,000,000 points), 100
// of them on page 1, written once per process into a note.db of its own.
// Further surfaces of the same strokes with other point counts can be added
// to it.
#include "database/repos/draw_path_repos.h"

#include <QCoroTask>
#include <QSettings>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>

class LargeStrokeDocument {
 public:
  static constexpr int strokes = 20000;
  static constexpr int pointsPerStroke = 100;
  static constexpr int strokesOnThePageInView = 100;
  static inline const QString studySetId = QStringLiteral("3b0c8f5e-2f4a-4c1e-9a55-7d2e1f0a9b6c");
  static inline const QString filePathName = QStringLiteral("large.pdf");

  static LargeStrokeDocument& instance() {
    static LargeStrokeDocument document;
    return document;
  }
  QString databaseFile() const { return _dir.filePath(QStringLiteral("note.db")); }

  // Strokes 0 to 99 lie on page 1 and the other 19,900 on pages 2 to 51, 398 on each: stroke 100
  // is on page 2, stroke 149 on page 51 and stroke 150 on page 2 again.
  static std::shared_ptr<DrawPath> makeStroke(int index, const QString& surface = filePathName,
                                              int pointCount = pointsPerStroke) {
    std::vector<StrokePoint> points;
    points.reserve(pointCount);
    for (int i = 0; i < pointCount; ++i) {
      points.push_back(
          {i * 0.731 + std::sin(index + i) * 0.01, i * 0.217 + std::cos(index * 0.5 + i), 0.3 + (i % 7) * 0.1});
    }
    return std::make_shared<DrawPath>(DrawPath::Init{
        .id = QStringLiteral("stroke-%1").arg(index, 6, 10, QChar(u'0')),
        .studySetId = studySetId,
        .filePathName = surface,
        .layerId = QStringLiteral("layer"),
        .pageNumber = index < strokesOnThePageInView ? 1 : 2 + index % 50,
        .brushType = EBrushType::pen,
        .pathType = EPathType::path,
        .color = 0xFF202020,
        .baseStrokeWidth = 0.35,
        .opacity = 255,
        .points = StrokePointList::make(std::move(points)),
        .positionType = EPositionType::pdfPage,
        .offsetXOfPage = 10.0 + index % 500,
        .offsetYOfPage = 20.0 + index % 700,
        .width = 73.0,
        .height = 21.0,
        .creationTime = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000 + index),
        .lastUpdateTime = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000 + index)});
  }

  // Ids are those of the first surface with the surface's name in front.
  static void writeSurface(const QString& surface, int pointCount) {
    DrawPathRepos repos;
    for (int start = 0; start < strokes; start += strokesPerInsert) {
      DrawPathList batch;
      for (int i = start; i < std::min(strokes, start + strokesPerInsert); ++i) {
        auto stroke = makeStroke(i, surface, pointCount);
        // makeStroke derives the id from the index alone, so without the prefix two surfaces would
        // share their ids.
        if (surface != filePathName) stroke->id = surface + stroke->id;
        batch.push_back(std::move(stroke));
      }
      // Ends the process on a failed batch, so nothing is measured on a partly written document.
      if (!QCoro::waitFor(repos.replaceBatchAsync({}, batch))) qFatal("could not write the benchmark document");
    }
  }

 private:
  static constexpr int strokesPerInsert = 2000;

  LargeStrokeDocument() {
    // The directory member already exists when this body runs. DataDir has to point there before
    // writeSurface first uses the database.
    QSettings(QStringLiteral("Selvane"), QStringLiteral("Quorbel")).setValue(QStringLiteral("DataDir"), _dir.path());
    writeSurface(filePathName, pointsPerStroke);
  }
  QTemporaryDir _dir;
};

#pragma once

#include <QString>

#include <optional>

#include "toolkit/json/json.h"

// Brings one stored row of study-set content, from a package or a sync
// payload, from an older row version (1 to 7) to a newer one: widths and
// free-canvas coordinates still in points become millimetres, and columns
// added since get their defaults. Works on a copy; raises FormatError.
class StudySetContentRowMigrator {
 public:
  static constexpr int currentRowVersion = 7;
  // Millimetres per point, 25.4 / 72.
  static constexpr double pointsToMillimetres = 0.35277777777777775;

  // tapeCoordinateSpace is only read for Tapes rows without their own
  // coordinate space.
  static tk::Json migrateRowToCurrent(int fromVersion, std::optional<int> tapeCoordinateSpace, const tk::Json& row,
                                      const QString& table, int toVersion);
  // The table of a sync object type, or none for a type that has no table.
  static std::optional<QString> tableNameForObjectType(const QString& objectType);

 private:
  static tk::Json _migrateOneVersion(int version, std::optional<int> tapeCoordinateSpace, tk::Json row,
                                     const QString& table);
  static tk::Json _migrateRowV1ToV2(std::optional<int> tapeCoordinateSpace, tk::Json row, const QString& table);
  static tk::Json _migrateRowV2ToV3(tk::Json row, const QString& table);
  static tk::Json _migrateRowV3ToV4(tk::Json row, const QString& table);
  static tk::Json _migrateDrawingUnits(tk::Json row, const QString& table,
                                       std::optional<int> resolvedTapeCoordinateSpace);
  static tk::Json _migrateCanvasCoordinates(tk::Json row, const QString& table);
  static tk::Json _addStrokeAlgorithmDefaults(tk::Json row, const QString& table);
  static int _inferLegacyTapeCoordinateSpace(const tk::Json& row);
  static tk::Json _migratePointJson(const tk::Json& text);
  static tk::Json _migrateStrokePoints(const tk::Json& text);
  static tk::Json _migrateRichTextJson(const tk::Json& text);
  static tk::Json _migrateCanvasSizeJson(const tk::Json& text);
};

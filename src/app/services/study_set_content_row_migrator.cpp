/*
 * Lifts one JSON row through the content row versions one step at a time, each step taking the row
 * the step before it produced. Steps 1, 2 and 4 share one routine for drawing widths, and step 5
 * rescales free-canvas coordinates from a table of rules. The markers unitVersion and
 * coordinateUnitVersion record in the row that a conversion is done, so meeting it again does not
 * scale twice. Width conversion has to come before coordinate conversion, because it also settles
 * the coordinateSpace of a tape, which the later step reads.
 */
#include "services/study_set_content_row_migrator.h"

#include <QHash>

#include <cmath>
#include <vector>

#include "models/mind_map_canvas_scope.h"
#include "utils/card_canvas_file_name.h"
#include "base/format_error.h"

namespace {

// The value that positionType and coordinateSpace hold for a row on a free canvas. Any other
// value, 1 included, is handled like a page: it takes the page width formula and its coordinates
// are not scaled.
constexpr int kCanvasSpace = 2;
constexpr int kPageSpace = 0;
constexpr double kFactor = StudySetContentRowMigrator::pointsToMillimetres;

// A number truncated to an integer; anything else, absence included, is 0.
qint64 truncatedOrZero(const tk::Json& row, const char* key) {
  const auto found = row.find(key);
  if (found == row.end() || !found->is_number()) return 0;
  return found->is_number_integer() ? found->get<qint64>() : qint64(std::trunc(found->get<double>()));
}

bool holdsNumber(const tk::Json& row, const char* key) {
  const auto found = row.find(key);
  return found != row.end() && found->is_number();
}

// Converts the listed fields that hold a number and leaves missing, null or text fields alone, so
// it adds no key. The result is stored as a double: an integer 72 becomes about 25.4.
void scaleNumbers(tk::Json& map, std::initializer_list<const char*> keys) {
  for (const char* key : keys) {
    if (holdsNumber(map, key)) map[key] = map[key].get<double>() * kFactor;
  }
}

// A key that is present with null counts as present and keeps its null; only a missing key gets
// the default.
void addWhereAbsent(tk::Json& row, const char* key, const tk::Json& value) {
  if (!row.contains(key)) row[key] = value;
}

QString textOrEmpty(const tk::Json& row, const char* key) {
  const auto found = row.find(key);
  return found != row.end() && found->is_string() ? tk::json::toText(*found) : QString();
}

// Rewrites a JSON text field when it holds text.
template <typename Rewrite>
void rewriteTextField(tk::Json& row, const char* key, Rewrite rewrite) {
  // The rewrite gets the string value itself, which is what lets the rewriters below take a
  // std::string reference from it without a type check of their own.
  const auto found = row.find(key);
  if (found != row.end() && found->is_string()) *found = rewrite(*found);
}

// How one table's free-canvas data is converted: the test that tells canvas rows from page rows,
// the numeric columns to scale, and optionally one JSON text column with the function that
// rewrites it. Set rewrite and jsonField together or leave both null, as the column name is used
// only when rewrite is set.
struct CanvasTableRule {
  enum class OnCanvas { always, positionTypeIsCanvas, coordinateSpaceIsCanvas, typeIsCanvasContent };
  OnCanvas onCanvas;
  std::vector<const char*> fields;
  tk::Json (*rewrite)(const tk::Json&);
  const char* jsonField;
};

}  // namespace

tk::Json StudySetContentRowMigrator::migrateRowToCurrent(int fromVersion, std::optional<int> tapeCoordinateSpace,
                                                         const tk::Json& row, const QString& table, int toVersion) {
  // A row newer than the target is refused, as there are no steps backwards. With equal versions
  // the loop below does not run and the row comes back as an unchanged copy.
  if (fromVersion > toVersion) {
    throw FormatError(QStringLiteral("当前版本无法理解 %1 内容结构 v%2，请升级应用后重试").arg(table).arg(fromVersion));
  }
  tk::Json migrated = row;
  // From 3 to 7 this runs steps 3, 4, 5 and 6. Each step takes the row over by move, so only the
  // copy made above changes and the caller's row stays as it was.
  for (int version = fromVersion; version < toVersion; ++version) {
    migrated = _migrateOneVersion(version, tapeCoordinateSpace, std::move(migrated), table);
  }
  return migrated;
}

tk::Json StudySetContentRowMigrator::_migrateOneVersion(int version, std::optional<int> tapeCoordinateSpace,
                                                        tk::Json row, const QString& table) {
  // Case n lifts a row from version n to n + 1. A new row version needs a case here as well as a
  // higher currentRowVersion, or its last step ends in the error below.
  switch (version) {
    case 1:
      return _migrateRowV1ToV2(tapeCoordinateSpace, std::move(row), table);
    case 2:
      return _migrateRowV2ToV3(std::move(row), table);
    case 3:
      return _migrateRowV3ToV4(std::move(row), table);
    case 4:
      // The same conversion as in steps 1 and 2. Rows that were converted there already have
      // unitVersion 1 and pass unchanged; a row that starts at version 2, 3 or 4 without the
      // marker is converted here.
      return _migrateDrawingUnits(std::move(row), table, tapeCoordinateSpace);
    case 5:
      return _migrateCanvasCoordinates(std::move(row), table);
    case 6:
      return _addStrokeAlgorithmDefaults(std::move(row), table);
    default:
      throw FormatError(
          QStringLiteral("不支持的学习集内容行迁移: %1 v%2 -> v%3").arg(table).arg(version).arg(version + 1));
  }
}

tk::Json StudySetContentRowMigrator::_migrateRowV1ToV2(std::optional<int> tapeCoordinateSpace, tk::Json row,
                                                       const QString& table) {
  if (table == QLatin1String("StudyDocuments")) {
    addWhereAbsent(row, "kuotuTop", 0);
    addWhereAbsent(row, "kuotuBottom", 0);
    // The default is the text of an empty JSON object, not an object, so the column holds a
    // string.
    addWhereAbsent(row, "pageMargins", "{}");
    return row;
  }
  if (table == QLatin1String("DrawPaths") || table == QLatin1String("Tapes")) {
    return _migrateDrawingUnits(std::move(row), table, tapeCoordinateSpace);
  }
  return row;
}

tk::Json StudySetContentRowMigrator::_migrateRowV2ToV3(tk::Json row, const QString& table) {
  // Review strokes have no tape space to resolve. This step only sets their unitVersion; their
  // baseStrokeWidth is converted in step 5 together with the coordinates.
  if (table == QLatin1String("ReviewDrawPaths")) return _migrateDrawingUnits(std::move(row), table, std::nullopt);
  return row;
}

tk::Json StudySetContentRowMigrator::_migrateRowV3ToV4(tk::Json row, const QString& table) {
  if (table == QLatin1String("DocCardContents")) addWhereAbsent(row, "styledTextJson", "");
  return row;
}

tk::Json StudySetContentRowMigrator::_addStrokeAlgorithmDefaults(tk::Json row, const QString& table) {
  if (table == QLatin1String("DrawPaths") || table == QLatin1String("ReviewDrawPaths")) {
    // The two defaults are filled in independently, so a stroke that already carries one of the
    // values keeps it and gets only the other.
    addWhereAbsent(row, "strokeAlgorithmVersion", 0);
    addWhereAbsent(row, "traceCalmness", 0.3);
  }
  return row;
}

tk::Json StudySetContentRowMigrator::_migrateDrawingUnits(tk::Json row, const QString& table,
                                                          std::optional<int> resolvedTapeCoordinateSpace) {
  const bool drawPaths = table == QLatin1String("DrawPaths");
  const bool tapes = table == QLatin1String("Tapes");
  if (!drawPaths && !tapes && table != QLatin1String("ReviewDrawPaths")) return row;
  // Without this check a width would shrink on each pass: 72 becomes 25.4, then about 8.96.
  if (truncatedOrZero(row, "unitVersion") >= 1) return row;
  // For ReviewDrawPaths this key goes unused, since the block below is skipped and only the marker
  // is set.
  const char* widthKey = drawPaths ? "baseStrokeWidth" : "width";
  if (drawPaths || tapes) {
    int space = kPageSpace;
    if (drawPaths) {
      space = int(truncatedOrZero(row, "positionType"));
    } else if (holdsNumber(row, "coordinateSpace")) {
      space = int(truncatedOrZero(row, "coordinateSpace"));
    } else {
      // A tape's own coordinateSpace wins, then the caller's value, and the file name is the last
      // resort.
      space = resolvedTapeCoordinateSpace ? *resolvedTapeCoordinateSpace : _inferLegacyTapeCoordinateSpace(row);
    }
    // A width is required: the marker set below says it is in millimetres, which would mean
    // nothing for a row without one.
    if (!holdsNumber(row, widthKey)) {
      throw FormatError(QStringLiteral("学习集内容行缺少数值字段: %1.%2").arg(table, QLatin1String(widthKey)));
    }
    const double width = row[widthKey].get<double>();
    // The two formulas differ in the last digit for some widths; each
    // matches what the stored values were written with.
    row[widthKey] = space == kCanvasSpace ? width * kFactor : width * 25.4 / 72;
    // Stored even when it was inferred, because step 5 decides from this column whether the tape's
    // start and end points are scaled.
    if (tapes) row["coordinateSpace"] = space;
  }
  row["unitVersion"] = 1;
  return row;
}

// The file name tells where the tape lies: a name that either canvas check accepts means canvas
// space, the rest mean page space.
int StudySetContentRowMigrator::_inferLegacyTapeCoordinateSpace(const tk::Json& row) {
  const QString name = textOrEmpty(row, "filePathName");
  const bool onCanvas =
      MindMapCanvasScope::tryParseMindMapId(name).has_value() || CardCanvasFileName::isCardCanvasFilePathName(name);
  return onCanvas ? kCanvasSpace : kPageSpace;
}

tk::Json StudySetContentRowMigrator::_migrateCanvasCoordinates(tk::Json row, const QString& table) {
  using OnCanvas = CanvasTableRule::OnCanvas;
  // Built once on first use and only read afterwards. The stroke width of DrawPaths and the width
  // of Tapes are left out because the unit step has converted them; ReviewDrawPaths lists
  // baseStrokeWidth because that step does not. DocCardContents has no columns to scale, only
  // sizes inside its position text.
  static const QHash<QString, CanvasTableRule> rules = {
      {QStringLiteral("MindMapNodes"),
       {OnCanvas::always, {"positionX", "positionY", "width", "contentTextFontSize", "titleTextFontSize"}, nullptr,
        nullptr}},
      {QStringLiteral("MindMapBackgroundBoards"), {OnCanvas::always, {"left", "top", "width", "height"}, nullptr, nullptr}},
      {QStringLiteral("MindMapFreeTexts"),
       {OnCanvas::always, {"left", "top", "width", "height"}, &_migrateRichTextJson, "styledTextJson"}},
      {QStringLiteral("DrawPaths"),
       {OnCanvas::positionTypeIsCanvas, {"offsetXOfPage", "offsetYOfPage", "width", "height"}, &_migrateStrokePoints,
        "points"}},
      {QStringLiteral("Tapes"), {OnCanvas::coordinateSpaceIsCanvas, {"startX", "startY", "endX", "endY"}, nullptr, nullptr}},
      {QStringLiteral("TextOrPictureInfos"),
       {OnCanvas::positionTypeIsCanvas, {"offsetX", "offsetY", "width", "height", "fontSize"}, &_migrateRichTextJson,
        "data"}},
      {QStringLiteral("BeautifiedHandwritingGlyphs"),
       {OnCanvas::positionTypeIsCanvas, {"offsetX", "offsetY", "width", "height", "fontSize"}, nullptr, nullptr}},
      {QStringLiteral("ReviewDrawPaths"),
       {OnCanvas::always, {"offsetX", "offsetY", "width", "height", "baseStrokeWidth"}, &_migratePointJson,
        "pointsJson"}},
      {QStringLiteral("ReviewObjects"),
       {OnCanvas::always, {"offsetX", "offsetY", "width", "height", "fontSize"}, nullptr, nullptr}},
      {QStringLiteral("DocCardContents"), {OnCanvas::typeIsCanvasContent, {}, &_migrateCanvasSizeJson, "position"}},
  };
  // StudyDocuments and StudyVisualInfos have no numbers scaled here. They only get a marker, each
  // under its own name, and it is set whatever value was there before.
  if (table == QLatin1String("StudyDocuments")) {
    row["canvasCoordinateUnitVersion"] = 1;
    return row;
  }
  if (table == QLatin1String("StudyVisualInfos")) {
    row["mindMapCoordinateUnitVersion"] = 1;
    return row;
  }
  const auto rule = rules.constFind(table);
  // A missing or non-numeric marker counts as 0 and lets the row through to be scaled.
  if (rule == rules.constEnd() || truncatedOrZero(row, "coordinateUnitVersion") >= 1) return row;
  bool onCanvas = true;
  // A missing positionType or coordinateSpace reads as 0, so such a row is treated as lying on a
  // page.
  switch (rule->onCanvas) {
    case OnCanvas::always:
      break;
    case OnCanvas::positionTypeIsCanvas:
      onCanvas = truncatedOrZero(row, "positionType") == kCanvasSpace;
      break;
    case OnCanvas::coordinateSpaceIsCanvas:
      onCanvas = truncatedOrZero(row, "coordinateSpace") == kCanvasSpace;
      break;
    case OnCanvas::typeIsCanvasContent:
      onCanvas = truncatedOrZero(row, "type") == 3;
      break;
  }
  if (onCanvas) {
    for (const char* field : rule->fields) scaleNumbers(row, {field});
    if (rule->rewrite) rewriteTextField(row, rule->jsonField, rule->rewrite);
  }
  // Set for page rows as well: it says that the row has been through this step, not that its
  // numbers were changed.
  row["coordinateUnitVersion"] = 1;
  return row;
}

tk::Json StudySetContentRowMigrator::_migrateStrokePoints(const tk::Json& text) {
  // Text that is not JSON fails the migration: the stroke cannot be read.
  tk::Json points = tk::json::parse(tk::json::toText(text));
  if (!points.is_array()) return text;
  for (auto& point : points) {
    if (!point.is_object()) continue;
    for (const char* axis : {"x", "y"}) {
      // A point without a numeric x or y gets 0 for it, so afterwards each point object has both
      // axes.
      const double value = holdsNumber(point, axis) ? point[axis].get<double>() : 0.0;
      point[axis] = value * kFactor;
    }
  }
  return tk::json::dump(points).toStdString();
}

// More lenient than the stroke version above: text that does not parse comes back unchanged
// instead of failing, and a point that lacks an axis stays without it.
tk::Json StudySetContentRowMigrator::_migratePointJson(const tk::Json& text) {
  auto points = tk::json::tryParse(text.get_ref<const std::string&>());
  if (!points || !points->is_array()) return text;
  for (auto& point : *points) {
    if (point.is_object()) scaleNumbers(point, {"x", "y"});
  }
  return tk::json::dump(*points).toStdString();
}

// The text is a JSON array of characters, each of which may have its own fontSize; 12 points
// become about 4.23. Other properties are kept, and text that is not such an array comes back
// unchanged.
tk::Json StudySetContentRowMigrator::_migrateRichTextJson(const tk::Json& text) {
  auto characters = tk::json::tryParse(text.get_ref<const std::string&>());
  if (!characters || !characters->is_array()) return text;
  for (auto& character : *characters) {
    if (character.is_object()) scaleNumbers(character, {"fontSize"});
  }
  return tk::json::dump(*characters).toStdString();
}

tk::Json StudySetContentRowMigrator::_migrateCanvasSizeJson(const tk::Json& text) {
  auto position = tk::json::tryParse(text.get_ref<const std::string&>());
  if (!position || !position->is_object()) return text;
  // The size sits either in a canvasSize object or directly in position, and only one of the two
  // is scaled. With a canvasSize width of 720 the result there is about 254, while a width beside
  // canvasSize stays as it was.
  auto size = position->find("canvasSize");
  if (size != position->end() && size->is_object()) {
    scaleNumbers(*size, {"width", "height"});
    (*size)["coordinateUnitVersion"] = 1;
  } else {
    scaleNumbers(*position, {"width", "height"});
  }
  (*position)["coordinateUnitVersion"] = 1;
  return tk::json::dump(*position).toStdString();
}

std::optional<QString> StudySetContentRowMigrator::tableNameForObjectType(const QString& objectType) {
  static const QHash<QString, QString> tables = {
      {QStringLiteral("StudySet"), QStringLiteral("StudySets")},
      {QStringLiteral("StudyDocument"), QStringLiteral("StudyDocuments")},
      {QStringLiteral("InfiniteCanvasConfig"), QStringLiteral("InfiniteCanvasConfigs")},
      {QStringLiteral("StudyVisualInfo"), QStringLiteral("StudyVisualInfos")},
      {QStringLiteral("StudyDocumentVisualInfo"), QStringLiteral("StudyDocumentVisualInfos")},
      {QStringLiteral("DocCard"), QStringLiteral("DocCards")},
      {QStringLiteral("DocCardContent"), QStringLiteral("DocCardContents")},
      {QStringLiteral("MindMap"), QStringLiteral("MindMaps")},
      {QStringLiteral("MindMapNode"), QStringLiteral("MindMapNodes")},
      {QStringLiteral("MindMapBackgroundBoard"), QStringLiteral("MindMapBackgroundBoards")},
      {QStringLiteral("MindMapFreeText"), QStringLiteral("MindMapFreeTexts")},
      {QStringLiteral("DrawPath"), QStringLiteral("DrawPaths")},
      {QStringLiteral("BeautifiedHandwritingGlyph"), QStringLiteral("BeautifiedHandwritingGlyphs")},
      {QStringLiteral("TextOrPictureInfo"), QStringLiteral("TextOrPictureInfos")},
      {QStringLiteral("HyperLink"), QStringLiteral("HyperLinks")},
      {QStringLiteral("Tape"), QStringLiteral("Tapes")},
      {QStringLiteral("DocumentLayer"), QStringLiteral("DocumentLayers")},
      {QStringLiteral("ExPage"), QStringLiteral("ExPages")},
      {QStringLiteral("StudyDocumentBookmark"), QStringLiteral("StudyDocumentBookmarks")},
      {QStringLiteral("StudyDocumentOutline"), QStringLiteral("StudyDocumentOutlines")},
      {QStringLiteral("ReviewCardGroup"), QStringLiteral("ReviewCardGroups")},
      {QStringLiteral("ReviewCard"), QStringLiteral("ReviewCards")},
      {QStringLiteral("ReviewDrawPath"), QStringLiteral("ReviewDrawPaths")},
      {QStringLiteral("ReviewObject"), QStringLiteral("ReviewObjects")},
      {QStringLiteral("ReviewRecord"), QStringLiteral("ReviewRecords")},
  };
  // Every table name listed is the type with an s added, but the lookup goes by the list, so an
  // unlisted type gives nullopt instead of a made-up table name.
  const auto found = tables.constFind(objectType);
  if (found == tables.constEnd()) return std::nullopt;
  return *found;
}

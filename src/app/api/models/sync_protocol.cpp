/*
 * Holds the schema version of each synced type in one table, which serves both the requests' JSON
 * object and the lookup for a single change. A version changed there therefore reaches both.
 */
#include "api/models/sync_protocol.h"

namespace sync_protocol {

const std::vector<std::pair<QString, int>>& objectSchemaVersions() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid.
  static const std::vector<std::pair<QString, int>> table = {
      {"StudySet", 1},          {"DrawPath", 4},
      {"Tape", 2},              {"ExPage", 3},
      {"HyperLink", 1},         {"DocumentLayer", 1},
      {"TextOrPictureInfo", 4}, {"InfiniteCanvasConfig", 1},
      {"DocCard", 1},           {"MindMapNode", 3},
      {"StudyDocument", 4},     {"DocCardContent", 4},
      {"BeautifiedHandwritingGlyph", 2}, {"MindMap", 2},
      {"MindMapBackgroundBoard", 3},     {"MindMapFreeText", 3},
      {"ReviewCardGroup", 2},   {"ReviewCard", 2},
      {"ReviewRecord", 2},      {"ReviewDrawPath", 5},
      {"ReviewObject", 3},      {"StudyDocumentBookmark", 1},
      {"StudyDocumentOutline", 1},
  };
  return table;
}

tk::Json clientObjectSchemaVersions() {
  tk::Json versions = tk::Json::object();
  for (const auto& [type, version] : objectSchemaVersions()) versions[type.toStdString()] = version;
  return versions;
}

}  // namespace sync_protocol

int payloadSchemaVersionForObjectType(const QString& objectType) {
  for (const auto& [type, version] : sync_protocol::objectSchemaVersions()) {
    // The match is case-sensitive: "DrawPath" gives 4, "drawpath" gives 1.
    if (type == objectType) return version;
  }
  return 1;
}

// Case counts here too, so "Delete" is not a deletion.
bool isDeleteOperation(const QString& operation) { return operation == QLatin1String("delete"); }

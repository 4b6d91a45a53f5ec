/*
 * Maps the saved state of the document pane to and from a row and makes changed copies. Lists and
 * the layer map are nested values, so toMap writes them as JSON text inside the row, and the
 * helpers above it turn the decoded lists and object back into typed containers. The order of the
 * viewport entries carries meaning and is kept in both directions.
 */
#include "database/models/study_document_visual_info.h"

#include "database/models/record_values.h"

namespace {

// A null entry is an empty viewport and keeps its place: ["a.pdf", null] gives two entries, the
// second without a value. Skipping nulls would shift the documents to the wrong viewports.
std::vector<std::optional<QString>> viewportDocuments(const tk::Json& list) {
  std::vector<std::optional<QString>> documents;
  for (const auto& entry : list) {
    documents.push_back(entry.is_null() ? std::nullopt : std::optional(tk::json::toText(entry, "displayDocuments")));
  }
  return documents;
}

std::vector<double> widths(const tk::Json& list) {
  std::vector<double> values;
  for (const auto& entry : list) values.push_back(tk::json::toReal(entry, "pdfViewPortWidths"));
  return values;
}

// An absent or null value reads as no active layers, while text that decodes to something other
// than an object raises tk::JsonError.
std::vector<std::pair<QString, QString>> activeLayers(const tk::Json& map) {
  std::vector<std::pair<QString, QString>> layers;
  if (RecordValues::isAbsentOrNull(map, "activeLayerIds")) return layers;
  // The decoded value needs a name of its own, because items() refers to it and does not keep it
  // alive during the loop.
  const tk::Json object = RecordValues::jsonTextAt(map, "activeLayerIds");
  if (!object.is_object()) throw tk::JsonError("\"activeLayerIds\" is not an object: " + object.dump());
  for (const auto& [scope, layerId] : object.items()) {
    layers.emplace_back(QString::fromStdString(scope), tk::json::toText(layerId, "activeLayerIds"));
  }
  return layers;
}

}  // namespace

tk::Json StudyDocumentVisualInfo::toMap() const {
  // Starts as an explicit array, since a default Json is null and a pane without viewports would
  // be written as "null" instead of "[]". The layers below start as an object for the same reason.
  tk::Json displays = tk::Json::array();
  for (const auto& document : displayDocuments) displays.push_back(RecordValues::optionalText(document));
  tk::Json layers = tk::Json::object();
  // Scopes become member names, so if one occurs twice in the list the later layer id replaces the
  // earlier one.
  for (const auto& [scope, layerId] : activeLayerIds) layers[scope.toStdString()] = layerId.toStdString();
  tk::Json map;
  map["id"] = id.toStdString();
  map["studySetId"] = studySetId.toStdString();
  map["openedDocuments"] = RecordValues::textListJsonText(openedDocuments);
  map["documentOrder"] = RecordValues::textListJsonText(documentOrder);
  map["displayDocuments"] = displays.dump();
  map["pdfViewPortWidths"] = tk::Json(pdfViewPortWidths).dump();
  map["activatedViewPortIndex"] = activatedViewPortIndex;
  map["tabListVisable"] = RecordValues::flag(tabListVisable);
  map["activeLayerIds"] = layers.dump();
  return map;
}

// A row may lack documentOrder, which then reads as an empty list, or activeLayerIds;
// openedDocuments has no such fallback here.
StudyDocumentVisualInfo StudyDocumentVisualInfo::fromMap(const tk::Json& map) {
  return {
      .id = tk::json::textAt(map, "id"),
      .studySetId = tk::json::textAt(map, "studySetId"),
      .openedDocuments = RecordValues::textListAt(map, "openedDocuments"),
      .documentOrder = RecordValues::isAbsentOrNull(map, "documentOrder")
                           ? QStringList()
                           : RecordValues::textListAt(map, "documentOrder"),
      .displayDocuments = viewportDocuments(RecordValues::jsonListAt(map, "displayDocuments")),
      .pdfViewPortWidths = widths(RecordValues::jsonListAt(map, "pdfViewPortWidths")),
      .tabListVisable = tk::json::flagAt(map, "tabListVisable"),
      .activatedViewPortIndex = tk::json::integerAt(map, "activatedViewPortIndex"),
      .activeLayerIds = activeLayers(map),
  };
}

// A list that is set but empty replaces the old one. displayDocuments and pdfViewPortWidths are
// replaced independently, so a caller that adds or removes a viewport has to pass both.
StudyDocumentVisualInfo StudyDocumentVisualInfo::copyWith(const Changes& changes) const {
  return {
      .id = id,
      .studySetId = studySetId,
      .openedDocuments = changes.openedDocuments.value_or(openedDocuments),
      .documentOrder = changes.documentOrder.value_or(documentOrder),
      .displayDocuments = changes.displayDocuments.value_or(displayDocuments),
      .pdfViewPortWidths = changes.pdfViewPortWidths.value_or(pdfViewPortWidths),
      .tabListVisable = changes.tabListVisable.value_or(tabListVisable),
      .activatedViewPortIndex = changes.activatedViewPortIndex.value_or(activatedViewPortIndex),
      .activeLayerIds = changes.activeLayerIds.value_or(activeLayerIds),
  };
}

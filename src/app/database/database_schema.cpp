/*
 * Holds the database layout as static data and turns it into SQL text; nothing here opens a
 * database or runs a statement. Fresh tables, added columns and column checks all read the same
 * table list. DatabaseSchema's lookups compare names exactly and raise std::invalid_argument for
 * an unknown table, column or index, before any SQL is made from it. A second list overrides
 * defaults when a column is added to an existing table. Triggers on DrawPaths keep one token per
 * document in StrokeCacheRevisions, which changes whenever the document's strokes do.
 */
#include "database/database_schema.h"

#include <stdexcept>

namespace {

// Each entry is a table name, its columns as name, SQL type, rule and default, and optionally
// groups of columns that must be unique together. A default is raw SQL copied as it stands: "''"
// is the empty text, "0" a number, nullptr no DEFAULT clause. The order here is the creation order
// of the tables and of their columns. Use the spelling of the table at hand, since StudyDocuments
// says studysetId where StudyVisualInfos says studySetId and the lookups tell them apart.
const std::vector<TableDefinition> kTables = {
    {"StudySets",
     {{"id", "TEXT", ColumnRule::key, nullptr},
      {"name", "TEXT", ColumnRule::notNull, nullptr},
      {"dir", "TEXT", ColumnRule::notNull, nullptr},
      {"ownerAccountId", "TEXT", ColumnRule::notNull, "''"},
      {"coverPath", "TEXT", ColumnRule::nullable, nullptr},
      {"description", "TEXT", ColumnRule::nullable, nullptr},
      {"tags", "TEXT", ColumnRule::notNull, "'[]'"},
      {"isProtected", "INTEGER", ColumnRule::notNull, "0"},
      {"passwordSalt", "TEXT", ColumnRule::nullable, nullptr},
      {"passwordHash", "TEXT", ColumnRule::nullable, nullptr},
      {"creationTime", "INTEGER", ColumnRule::notNull, nullptr},
      {"lastOpenTime", "INTEGER", ColumnRule::notNull, nullptr},
      {"trashedAt", "INTEGER", ColumnRule::nullable, nullptr}}},
    {"StudyVisualInfos",
     {{"id", "TEXT", ColumnRule::key, nullptr},
      {"studySetId", "TEXT", ColumnRule::notNull, nullptr},
      {"documentVisible", "INTEGER", ColumnRule::notNull, nullptr},
      {"mindMapVisible", "INTEGER", ColumnRule::notNull, nullptr},
      {"cardVisible", "INTEGER", ColumnRule::notNull, nullptr},
      {"documentRate", "REAL", ColumnRule::notNull, nullptr},
      {"mindMapRate", "REAL", ColumnRule::notNull, nullptr},
      {"cardRate", "REAL", ColumnRule::notNull, nullptr},
      {"mindMapPosition", "TEXT", ColumnRule::notNull, "''"},
      {"mindMapCoordinateUnitVersion", "INTEGER", ColumnRule::notNull, "1"}}},
    {"StudyDocuments",
     {{"studysetId", "TEXT", ColumnRule::key, nullptr},
      {"filePathName", "TEXT", ColumnRule::key, nullptr},
      {"aliasName", "TEXT", ColumnRule::notNull, nullptr},
      {"coverPathName", "TEXT", ColumnRule::nullable, nullptr},
      {"type", "INTEGER", ColumnRule::notNull, nullptr},
      {"creationTime", "INTEGER", ColumnRule::notNull, nullptr},
      {"position", "TEXT", ColumnRule::notNull, nullptr},
      {"kuotuLeft", "INTEGER", ColumnRule::notNull, nullptr},
      {"kuotuRight", "INTEGER", ColumnRule::notNull, nullptr},
      {"kuotuTop", "INTEGER", ColumnRule::notNull, "0"},
      {"kuotuBottom", "INTEGER", ColumnRule::notNull, "0"},
      {"pageMargins", "TEXT", ColumnRule::notNull, "'{}'"},
      {"pageOrder", "TEXT", ColumnRule::nullable, nullptr},
      {"canvasCoordinateUnitVersion", "INTEGER", ColumnRule::notNull, "1"}}},
    {"StudyDocumentVisualInfos",
     {{"id", "TEXT", ColumnRule::key, nullptr},
      {"studySetId", "TEXT", ColumnRule::notNull, nullptr},
      {"openedDocuments", "TEXT", ColumnRule::notNull, nullptr},
      {"documentOrder", "TEXT", ColumnRule::notNull, "'[]'"},
      {"displayDocuments", "TEXT", ColumnRule::notNull, nullptr},
      {"tabListVisable", "INTEGER", ColumnRule::notNull, nullptr},
      {"pdfViewPortWidths", "TEXT", ColumnRule::notNull, nullptr},
      {"activatedViewPortIndex", "INTEGER", ColumnRule::notNull, nullptr},
      {"activeLayerIds", "TEXT", ColumnRule::notNull, nullptr}}},
    {"DocCards",
     {{"id", "TEXT", ColumnRule::key, nullptr},
      {"studysetId", "TEXT", ColumnRule::notNull, nullptr},
      {"color", "INTEGER", ColumnRule::notNull, nullptr},
      {"title", "TEXT", ColumnRule::notNull, nullptr},
      {"linkBy", "TEXT", ColumnRule::notNull, nullptr},
      {"contentIds", "TEXT", ColumnRule::notNull, nullptr},
      {"lastUpdateTime", "INTEGER", ColumnRule::notNull, nullptr},
      {"creationTime", "INTEGER", ColumnRule::notNull, nullptr}}},
    {"DocCardContents",
     {{"id", "TEXT", ColumnRule::key, nullptr},
      {"cardId", "TEXT", ColumnRule::notNull, nullptr},
      {"studysetId", "TEXT", ColumnRule::notNull, nullptr},
      {"filePathName", "TEXT", ColumnRule::notNull, nullptr},
      {"type", "INTEGER", ColumnRule::notNull, nullptr},
      {"color", "INTEGER", ColumnRule::notNull, nullptr},
      {"textExtractData", "TEXT", ColumnRule::notNull, nullptr},
      {"rectExtractData", "TEXT", ColumnRule::notNull, nullptr},
      {"pickText", "TEXT", ColumnRule::notNull, nullptr},
      {"styledTextJson", "TEXT", ColumnRule::notNull, "''"},
      {"extractPicture", "TEXT", ColumnRule::notNull, nullptr},
      {"position", "TEXT", ColumnRule::notNull, nullptr},
      {"creationTime", "INTEGER", ColumnRule::notNull, nullptr},
      {"sortIndex", "INTEGER", ColumnRule::notNull, nullptr},
      {"includeHyperLinks", "TEXT", ColumnRule::notNull, nullptr},
      {"extractDisplayStyle", "INTEGER", ColumnRule::nullable, nullptr},
      {"coordinateUnitVersion", "INTEGER", ColumnRule::notNull, "1"}}},
    {"MindMaps",
     {{"id", "TEXT", ColumnRule::key, nullptr},
      {"studySetId", "TEXT", ColumnRule::notNull, nullptr},
      {"name", "TEXT", ColumnRule::notNull, nullptr},
      {"isMaster", "INTEGER", ColumnRule::notNull, nullptr},
      {"creationTime", "INTEGER", ColumnRule::notNull, nullptr}}},
    {"MindMapNodes",
     {{"id", "TEXT", ColumnRule::key, nullptr},
      {"studySetId", "TEXT", ColumnRule::notNull, nullptr},
      {"mindMapId", "TEXT", ColumnRule::notNull, nullptr},
      {"parentId", "TEXT", ColumnRule::nullable, nullptr},
      {"sortIndex", "INTEGER", ColumnRule::notNull, nullptr},
      {"isCollapsedBranch", "INTEGER", ColumnRule::notNull, nullptr},
      {"branchStyle", "INTEGER", ColumnRule::notNull, nullptr},
      {"positionX", "REAL", ColumnRule::notNull, nullptr},
      {"positionY", "REAL", ColumnRule::notNull, nullptr},
      {"width", "REAL", ColumnRule::notNull, nullptr},
      {"contentTextFontSize", "REAL", ColumnRule::notNull, nullptr},
      {"titleTextFontSize", "REAL", ColumnRule::notNull, nullptr},
      {"nodeType", "INTEGER", ColumnRule::notNull, nullptr},
      {"cardId", "TEXT", ColumnRule::nullable, nullptr},
      {"subMapId", "TEXT", ColumnRule::nullable, nullptr},
      {"creationTime", "INTEGER", ColumnRule::notNull, nullptr},
      {"coordinateUnitVersion", "INTEGER", ColumnRule::notNull, "1"}}},
    {"MindMapBackgroundBoards",
     {{"id", "TEXT", ColumnRule::key, nullptr},
      {"studySetId", "TEXT", ColumnRule::notNull, nullptr},
      {"mindMapId", "TEXT", ColumnRule::notNull, nullptr},
      {"left", "REAL", ColumnRule::notNull, nullptr},
      {"top", "REAL", ColumnRule::notNull, nullptr},
      {"width", "REAL", ColumnRule::notNull, nullptr},
      {"height", "REAL", ColumnRule::notNull, nullptr},
      {"fillColor", "INTEGER", ColumnRule::notNull, nullptr},
      {"borderColor", "INTEGER", ColumnRule::nullable, nullptr},
      {"sortIndex", "INTEGER", ColumnRule::notNull, nullptr},
      {"creationTime", "INTEGER", ColumnRule::notNull, nullptr},
      {"coordinateUnitVersion", "INTEGER", ColumnRule::notNull, "1"}}},
    {"MindMapFreeTexts",
     {{"id", "TEXT", ColumnRule::key, nullptr},
      {"studySetId", "TEXT", ColumnRule::notNull, nullptr},
      {"mindMapId", "TEXT", ColumnRule::notNull, nullptr},
      {"left", "REAL", ColumnRule::notNull, nullptr},
      {"top", "REAL", ColumnRule::notNull, nullptr},
      {"width", "REAL", ColumnRule::notNull, nullptr},
      {"height", "REAL", ColumnRule::notNull, nullptr},
      {"styledTextJson", "TEXT", ColumnRule::notNull, nullptr},
      {"sortIndex", "INTEGER", ColumnRule::notNull, nullptr},
      {"creationTime", "INTEGER", ColumnRule::notNull, nullptr},
      {"updateTime", "INTEGER", ColumnRule::notNull, nullptr},
      {"coordinateUnitVersion", "INTEGER", ColumnRule::notNull, "1"}}},
    {"ExPages",
     {{"id", "TEXT", ColumnRule::key, nullptr},
      {"studySetId", "TEXT", ColumnRule::notNull, nullptr},
      {"filePathName", "TEXT", ColumnRule::notNull, nullptr},
      {"pageNumber", "INTEGER", ColumnRule::notNull, nullptr},
      {"type", "INTEGER", ColumnRule::notNull, nullptr},
      {"picturePath", "TEXT", ColumnRule::nullable, nullptr},
      {"map", "TEXT", ColumnRule::nullable, nullptr},
      {"width", "INTEGER", ColumnRule::notNull, nullptr},
      {"height", "INTEGER", ColumnRule::notNull, nullptr},
      {"creationTime", "INTEGER", ColumnRule::notNull, nullptr}}},
    {"TextOrPictureInfos",
     {{"id", "TEXT", ColumnRule::key, nullptr},
      {"studySetId", "TEXT", ColumnRule::notNull, nullptr},
      {"filePathName", "TEXT", ColumnRule::notNull, nullptr},
      {"layerId", "TEXT", ColumnRule::notNull, nullptr},
      {"pageNumber", "INTEGER", ColumnRule::notNull, nullptr},
      {"type", "INTEGER", ColumnRule::notNull, nullptr},
      {"data", "TEXT", ColumnRule::notNull, nullptr},
      {"positionType", "INTEGER", ColumnRule::notNull, nullptr},
      {"offsetX", "REAL", ColumnRule::notNull, nullptr},
      {"offsetY", "REAL", ColumnRule::notNull, nullptr},
      {"radian", "REAL", ColumnRule::notNull, nullptr},
      {"width", "REAL", ColumnRule::notNull, nullptr},
      {"height", "REAL", ColumnRule::notNull, nullptr},
      {"creationTime", "INTEGER", ColumnRule::notNull, nullptr},
      {"lastUpdateTime", "INTEGER", ColumnRule::notNull, nullptr},
      {"isLocked", "INTEGER", ColumnRule::notNull, "0"},
      {"coordinateUnitVersion", "INTEGER", ColumnRule::notNull, "1"}}},
    {"PenBoxs",
     {{"id", "TEXT", ColumnRule::key, nullptr},
      {"color", "INTEGER", ColumnRule::notNull, nullptr},
      {"strokeWidth", "REAL", ColumnRule::notNull, nullptr},
      {"opacity", "INTEGER", ColumnRule::notNull, nullptr},
      {"pressureFactor", "INTEGER", ColumnRule::notNull, nullptr},
      {"brushType", "INTEGER", ColumnRule::notNull, nullptr}}},
    {"DrawPaths",
     {{"id", "TEXT", ColumnRule::key, nullptr},
      {"studySetId", "TEXT", ColumnRule::notNull, nullptr},
      {"filePathName", "TEXT", ColumnRule::notNull, nullptr},
      {"layerId", "TEXT", ColumnRule::notNull, nullptr},
      {"pageNumber", "INTEGER", ColumnRule::notNull, nullptr},
      {"brushType", "INTEGER", ColumnRule::notNull, nullptr},
      {"pathType", "INTEGER", ColumnRule::notNull, nullptr},
      {"color", "INTEGER", ColumnRule::notNull, nullptr},
      {"baseStrokeWidth", "REAL", ColumnRule::notNull, nullptr},
      {"unitVersion", "INTEGER", ColumnRule::notNull, "1"},
      {"opacity", "INTEGER", ColumnRule::notNull, nullptr},
      {"points", "TEXT", ColumnRule::notNull, nullptr},
      {"positionType", "INTEGER", ColumnRule::notNull, nullptr},
      {"offsetXOfPage", "REAL", ColumnRule::notNull, nullptr},
      {"offsetYOfPage", "REAL", ColumnRule::notNull, nullptr},
      {"width", "REAL", ColumnRule::notNull, nullptr},
      {"height", "REAL", ColumnRule::notNull, nullptr},
      {"creationTime", "INTEGER", ColumnRule::notNull, nullptr},
      {"lastUpdateTime", "INTEGER", ColumnRule::notNull, nullptr},
      {"coordinateUnitVersion", "INTEGER", ColumnRule::notNull, "1"},
      {"strokeAlgorithmVersion", "INTEGER", ColumnRule::notNull, "0"},
      {"traceCalmness", "REAL", ColumnRule::notNull, "0.3"}}},
    {"BeautifiedHandwritingGlyphs",
     {{"id", "TEXT", ColumnRule::key, nullptr},
      {"groupId", "TEXT", ColumnRule::notNull, nullptr},
      {"studySetId", "TEXT", ColumnRule::notNull, nullptr},
      {"filePathName", "TEXT", ColumnRule::notNull, nullptr},
      {"layerId", "TEXT", ColumnRule::notNull, nullptr},
      {"pageNumber", "INTEGER", ColumnRule::notNull, nullptr},
      {"positionType", "INTEGER", ColumnRule::notNull, nullptr},
      {"text", "TEXT", ColumnRule::notNull, nullptr},
      {"fontFamily", "TEXT", ColumnRule::notNull, nullptr},
      {"fontSize", "REAL", ColumnRule::notNull, nullptr},
      {"lineHeight", "REAL", ColumnRule::notNull, nullptr},
      {"color", "INTEGER", ColumnRule::notNull, nullptr},
      {"offsetX", "REAL", ColumnRule::notNull, nullptr},
      {"offsetY", "REAL", ColumnRule::notNull, nullptr},
      {"width", "REAL", ColumnRule::notNull, nullptr},
      {"height", "REAL", ColumnRule::notNull, nullptr},
      {"radian", "REAL", ColumnRule::notNull, nullptr},
      {"creationTime", "INTEGER", ColumnRule::notNull, nullptr},
      {"lastUpdateTime", "INTEGER", ColumnRule::notNull, nullptr},
      {"coordinateUnitVersion", "INTEGER", ColumnRule::notNull, "1"}}},
    {"HyperLinks",
     {{"id", "TEXT", ColumnRule::key, nullptr},
      {"studysetId", "TEXT", ColumnRule::notNull, nullptr},
      {"filePathName", "TEXT", ColumnRule::notNull, nullptr},
      {"hyperLinkType", "INTEGER", ColumnRule::notNull, nullptr},
      {"pos", "TEXT", ColumnRule::notNull, nullptr},
      {"text", "TEXT", ColumnRule::nullable, nullptr},
      {"linkCardId", "TEXT", ColumnRule::notNull, nullptr},
      {"containerCardContents", "TEXT", ColumnRule::notNull, nullptr},
      {"creationTime", "INTEGER", ColumnRule::notNull, nullptr}}},
    {"Tapes",
     {{"id", "TEXT", ColumnRule::key, nullptr},
      {"studySetId", "TEXT", ColumnRule::notNull, nullptr},
      {"filePathName", "TEXT", ColumnRule::notNull, nullptr},
      {"layerId", "TEXT", ColumnRule::notNull, nullptr},
      {"pageNumber", "INTEGER", ColumnRule::notNull, nullptr},
      {"style", "INTEGER", ColumnRule::notNull, nullptr},
      {"color", "INTEGER", ColumnRule::notNull, nullptr},
      {"width", "REAL", ColumnRule::notNull, nullptr},
      {"coordinateSpace", "INTEGER", ColumnRule::notNull, "0"},
      {"unitVersion", "INTEGER", ColumnRule::notNull, "1"},
      {"coordinateUnitVersion", "INTEGER", ColumnRule::notNull, "1"},
      {"startX", "REAL", ColumnRule::notNull, nullptr},
      {"startY", "REAL", ColumnRule::notNull, nullptr},
      {"endX", "REAL", ColumnRule::notNull, nullptr},
      {"endY", "REAL", ColumnRule::notNull, nullptr},
      {"isVisual", "INTEGER", ColumnRule::notNull, nullptr},
      {"creationTime", "INTEGER", ColumnRule::notNull, nullptr},
      {"lastUpdateTime", "INTEGER", ColumnRule::notNull, nullptr}}},
    {"DocumentLayers",
     {{"id", "TEXT", ColumnRule::key, nullptr},
      {"studySetId", "TEXT", ColumnRule::notNull, nullptr},
      {"filePathName", "TEXT", ColumnRule::notNull, nullptr},
      {"name", "TEXT", ColumnRule::notNull, nullptr},
      {"sortIndex", "INTEGER", ColumnRule::notNull, nullptr},
      {"isVisible", "INTEGER", ColumnRule::notNull, nullptr},
      {"isLocked", "INTEGER", ColumnRule::notNull, nullptr},
      {"creationTime", "INTEGER", ColumnRule::notNull, nullptr},
      {"lastUpdateTime", "INTEGER", ColumnRule::notNull, nullptr}}},
    {"InfiniteCanvasConfigs",
     {{"studySetId", "TEXT", ColumnRule::key, nullptr},
      {"filePathName", "TEXT", ColumnRule::key, nullptr},
      {"backgroundStyle", "INTEGER", ColumnRule::notNull, nullptr}}},
    {"ModuleSettings",
     {{"id", "TEXT", ColumnRule::key, nullptr},
      {"moduleName", "TEXT", ColumnRule::unique, nullptr},
      {"settingsData", "TEXT", ColumnRule::notNull, nullptr},
      {"lastUpdateTime", "INTEGER", ColumnRule::notNull, nullptr}}},
    {"ReviewCardGroups",
     {{"id", "TEXT", ColumnRule::key, nullptr},
      {"studySetId", "TEXT", ColumnRule::notNull, nullptr},
      {"name", "TEXT", ColumnRule::notNull, nullptr},
      {"sortIndex", "INTEGER", ColumnRule::notNull, "0"},
      {"cardCount", "INTEGER", ColumnRule::notNull, "0"},
      {"lastReviewTime", "INTEGER", ColumnRule::nullable, nullptr},
      {"creationTime", "INTEGER", ColumnRule::notNull, nullptr},
      {"isDeleted", "INTEGER", ColumnRule::notNull, "0"}}},
    {"ReviewCards",
     {{"id", "TEXT", ColumnRule::key, nullptr},
      {"groupId", "TEXT", ColumnRule::notNull, nullptr},
      {"studySetId", "TEXT", ColumnRule::notNull, nullptr},
      {"studyCardId", "TEXT", ColumnRule::notNull, nullptr},
      {"reviewSortIndex", "INTEGER", ColumnRule::notNull, "0"},
      {"nextReviewTime", "INTEGER", ColumnRule::nullable, nullptr},
      {"lastReviewTime", "INTEGER", ColumnRule::nullable, nullptr},
      {"creationTime", "INTEGER", ColumnRule::notNull, nullptr},
      {"updatedTime", "INTEGER", ColumnRule::notNull, nullptr},
      {"lastDifficulty", "INTEGER", ColumnRule::nullable, nullptr},
      {"reviewCount", "INTEGER", ColumnRule::notNull, "0"},
      {"fsrsCardData", "TEXT", ColumnRule::nullable, nullptr}},
     {{"groupId", "studyCardId"}}},
    {"ReviewRecords",
     {{"id", "TEXT", ColumnRule::key, nullptr},
      {"reviewCardId", "TEXT", ColumnRule::notNull, nullptr},
      {"reviewedAt", "INTEGER", ColumnRule::notNull, nullptr},
      {"difficulty", "INTEGER", ColumnRule::notNull, nullptr}}},
    {"ReviewDrawPaths",
     {{"id", "TEXT", ColumnRule::key, nullptr},
      {"studySetId", "TEXT", ColumnRule::notNull, nullptr},
      {"reviewCardId", "TEXT", ColumnRule::notNull, nullptr},
      {"side", "INTEGER", ColumnRule::notNull, nullptr},
      {"brushType", "INTEGER", ColumnRule::notNull, nullptr},
      {"pathType", "INTEGER", ColumnRule::notNull, nullptr},
      {"positionType", "INTEGER", ColumnRule::notNull, nullptr},
      {"colorValue", "INTEGER", ColumnRule::notNull, nullptr},
      {"baseStrokeWidth", "REAL", ColumnRule::notNull, nullptr},
      {"unitVersion", "INTEGER", ColumnRule::notNull, "1"},
      {"opacity", "INTEGER", ColumnRule::notNull, nullptr},
      {"pointsJson", "TEXT", ColumnRule::notNull, nullptr},
      {"offsetX", "REAL", ColumnRule::notNull, nullptr},
      {"offsetY", "REAL", ColumnRule::notNull, nullptr},
      {"width", "REAL", ColumnRule::notNull, nullptr},
      {"height", "REAL", ColumnRule::notNull, nullptr},
      {"creationTime", "INTEGER", ColumnRule::notNull, nullptr},
      {"lastUpdateTime", "INTEGER", ColumnRule::notNull, nullptr},
      {"coordinateUnitVersion", "INTEGER", ColumnRule::notNull, "1"},
      {"strokeAlgorithmVersion", "INTEGER", ColumnRule::notNull, "0"},
      {"traceCalmness", "REAL", ColumnRule::notNull, "0.3"}}},
    {"ReviewObjects",
     {{"id", "TEXT", ColumnRule::key, nullptr},
      {"studySetId", "TEXT", ColumnRule::notNull, nullptr},
      {"reviewCardId", "TEXT", ColumnRule::notNull, nullptr},
      {"side", "INTEGER", ColumnRule::notNull, nullptr},
      {"type", "INTEGER", ColumnRule::notNull, nullptr},
      {"data", "TEXT", ColumnRule::notNull, nullptr},
      {"offsetX", "REAL", ColumnRule::notNull, nullptr},
      {"offsetY", "REAL", ColumnRule::notNull, nullptr},
      {"width", "REAL", ColumnRule::notNull, nullptr},
      {"height", "REAL", ColumnRule::notNull, nullptr},
      {"radian", "REAL", ColumnRule::notNull, nullptr},
      {"creationTime", "INTEGER", ColumnRule::notNull, nullptr},
      {"lastUpdateTime", "INTEGER", ColumnRule::notNull, nullptr},
      {"coordinateUnitVersion", "INTEGER", ColumnRule::notNull, "1"}}},
    {"StudyDocumentOutlines",
     {{"id", "TEXT", ColumnRule::key, nullptr},
      {"studySetId", "TEXT", ColumnRule::notNull, nullptr},
      {"filePathName", "TEXT", ColumnRule::notNull, nullptr},
      {"parentId", "TEXT", ColumnRule::nullable, nullptr},
      {"sortIndex", "INTEGER", ColumnRule::notNull, nullptr},
      {"title", "TEXT", ColumnRule::notNull, nullptr},
      {"pageNumber", "INTEGER", ColumnRule::notNull, nullptr},
      {"sourceType", "INTEGER", ColumnRule::notNull, nullptr},
      {"creationTime", "INTEGER", ColumnRule::notNull, nullptr},
      {"lastUpdateTime", "INTEGER", ColumnRule::notNull, nullptr}}},
    {"StudyDocumentOutlineImportStates",
     {{"studySetId", "TEXT", ColumnRule::key, nullptr},
      {"filePathName", "TEXT", ColumnRule::key, nullptr},
      {"importedAt", "INTEGER", ColumnRule::notNull, nullptr},
      {"importedCount", "INTEGER", ColumnRule::notNull, nullptr}}},
    {"StudyDocumentOutlineViewStates",
     {{"studySetId", "TEXT", ColumnRule::key, nullptr},
      {"filePathName", "TEXT", ColumnRule::key, nullptr},
      {"outlineId", "TEXT", ColumnRule::key, nullptr},
      {"isCollapsed", "INTEGER", ColumnRule::notNull, nullptr},
      {"lastUpdateTime", "INTEGER", ColumnRule::notNull, nullptr}}},
    {"StudyDocumentBookmarks",
     {{"id", "TEXT", ColumnRule::key, nullptr},
      {"studySetId", "TEXT", ColumnRule::notNull, nullptr},
      {"filePathName", "TEXT", ColumnRule::notNull, nullptr},
      {"pageNumber", "INTEGER", ColumnRule::notNull, nullptr},
      {"description", "TEXT", ColumnRule::notNull, nullptr},
      {"creationTime", "INTEGER", ColumnRule::notNull, nullptr},
      {"lastUpdateTime", "INTEGER", ColumnRule::notNull, nullptr}}},
    {"SyncStudySetSettings",
     {{"studySetId", "TEXT", ColumnRule::key, nullptr},
      {"syncEnabled", "INTEGER", ColumnRule::notNull, "0"},
      {"syncPaused", "INTEGER", ColumnRule::notNull, "0"},
      {"cloudStudySetId", "TEXT", ColumnRule::notNull, nullptr},
      {"enabledAt", "INTEGER", ColumnRule::nullable, nullptr},
      {"disabledAt", "INTEGER", ColumnRule::nullable, nullptr},
      {"lastSyncStatus", "TEXT", ColumnRule::notNull, nullptr},
      {"lastSyncError", "TEXT", ColumnRule::nullable, nullptr},
      {"lastSyncErrorCode", "TEXT", ColumnRule::nullable, nullptr},
      {"lastSyncErrorDetail", "TEXT", ColumnRule::nullable, nullptr}}},
    {"SyncStates",
     {{"studySetId", "TEXT", ColumnRule::key, nullptr},
      {"lastPulledSeq", "INTEGER", ColumnRule::notNull, "0"},
      {"lastPushedAt", "INTEGER", ColumnRule::nullable, nullptr},
      {"syncStatus", "TEXT", ColumnRule::notNull, nullptr},
      {"lastError", "TEXT", ColumnRule::nullable, nullptr}}},
    {"SyncObjectStates",
     {{"studySetId", "TEXT", ColumnRule::key, nullptr},
      {"objectType", "TEXT", ColumnRule::key, nullptr},
      {"objectId", "TEXT", ColumnRule::key, nullptr},
      {"revision", "INTEGER", ColumnRule::notNull, "0"},
      {"objectHash", "TEXT", ColumnRule::nullable, nullptr}}},
    {"SyncPendingChanges",
     {{"id", "TEXT", ColumnRule::key, nullptr},
      {"studySetId", "TEXT", ColumnRule::notNull, nullptr},
      {"objectType", "TEXT", ColumnRule::notNull, nullptr},
      {"objectId", "TEXT", ColumnRule::notNull, nullptr},
      {"operation", "TEXT", ColumnRule::notNull, nullptr},
      {"baseRevision", "INTEGER", ColumnRule::notNull, "0"},
      {"requiredSyncProtocolVersion", "INTEGER", ColumnRule::notNull, "1"},
      {"payloadSchemaVersion", "INTEGER", ColumnRule::notNull, "1"},
      {"payloadJson", "TEXT", ColumnRule::notNull, nullptr},
      {"blobRefsJson", "TEXT", ColumnRule::notNull, "'[]'"},
      {"stagedRefsJson", "TEXT", ColumnRule::notNull, "'[]'"},
      {"createdAt", "INTEGER", ColumnRule::notNull, nullptr},
      {"retryCount", "INTEGER", ColumnRule::notNull, "0"},
      {"lastError", "TEXT", ColumnRule::nullable, nullptr}}},
    {"SyncBlobCache",
     {{"blobId", "TEXT", ColumnRule::key, nullptr},
      {"studySetId", "TEXT", ColumnRule::notNull, "''"},
      {"sha256", "TEXT", ColumnRule::notNull, nullptr},
      {"localPath", "TEXT", ColumnRule::notNull, nullptr},
      {"downloadStatus", "TEXT", ColumnRule::notNull, nullptr},
      {"updatedAt", "INTEGER", ColumnRule::notNull, nullptr}}},
    {"SyncStagedResources",
     {{"snapshotId", "TEXT", ColumnRule::key, nullptr},
      {"studySetId", "TEXT", ColumnRule::notNull, nullptr},
      {"sha256", "TEXT", ColumnRule::notNull, nullptr},
      {"mimeType", "TEXT", ColumnRule::notNull, nullptr},
      {"sizeBytes", "INTEGER", ColumnRule::notNull, nullptr},
      {"stagedPath", "TEXT", ColumnRule::notNull, nullptr},
      {"refCount", "INTEGER", ColumnRule::notNull, "0"},
      {"createdAt", "INTEGER", ColumnRule::notNull, nullptr},
      {"updatedAt", "INTEGER", ColumnRule::notNull, nullptr}}},
    {"CloudStudySetCache",
     {{"studySetId", "TEXT", ColumnRule::key, nullptr},
      {"name", "TEXT", ColumnRule::notNull, nullptr},
      {"latestSeq", "INTEGER", ColumnRule::notNull, "0"},
      {"updatedAt", "INTEGER", ColumnRule::notNull, nullptr},
      {"cloudSizeBytes", "INTEGER", ColumnRule::notNull, "0"},
      {"syncDeviceCount", "INTEGER", ColumnRule::notNull, "0"},
      {"requiredSyncProtocolVersion", "INTEGER", ColumnRule::notNull, "1"},
      {"requiredObjectSchemaVersionsJson", "TEXT", ColumnRule::notNull, "'{}'"},
      {"isCloudDeleted", "INTEGER", ColumnRule::notNull, "0"},
      {"recoverableUntil", "INTEGER", ColumnRule::nullable, nullptr},
      {"deviceBindingStatus", "TEXT", ColumnRule::notNull, nullptr}}},
    {"StrokeCacheRevisions",
     {{"studySetId", "TEXT", ColumnRule::key, nullptr},
      {"filePathName", "TEXT", ColumnRule::key, nullptr},
      {"revision", "TEXT", ColumnRule::notNull, nullptr}}},
};

// Each entry is an index name, its table, its columns in order and whether it is unique. Column
// order matters, since SQLite seeks by the leading columns: idx_review_cards_group_sort finds the
// rows of one groupId and yields them sorted by reviewSortIndex, then creationTime. Only the
// staged-resources index is unique; it permits one row per pair of studySetId and sha256, so
// creating it on a table that already holds such duplicates fails.
const std::vector<IndexDefinition> kIndexes = {
    {"idx_mind_map_background_boards_mind_map", "MindMapBackgroundBoards", {"mindMapId", "sortIndex"}, false},
    {"idx_mind_map_free_texts_mind_map", "MindMapFreeTexts", {"mindMapId", "sortIndex"}, false},
    {"idx_review_cards_group_sort", "ReviewCards", {"groupId", "reviewSortIndex", "creationTime"}, false},
    // The strokes of one document in load order, and the answers of one
    // review card: without them both reads scan a table that may hold
    // millions of rows.
    {"idx_draw_paths_document", "DrawPaths", {"studySetId", "filePathName", "creationTime"}, false},
    {"idx_review_records_card", "ReviewRecords", {"reviewCardId", "reviewedAt"}, false},
    {"idx_study_document_outlines_document",
     "StudyDocumentOutlines",
     {"studySetId", "filePathName", "parentId", "sortIndex"},
     false},
    {"idx_study_document_outline_view_states_document",
     "StudyDocumentOutlineViewStates",
     {"studySetId", "filePathName"},
     false},
    {"idx_study_document_bookmarks_document",
     "StudyDocumentBookmarks",
     {"studySetId", "filePathName", "pageNumber"},
     false},
    {"idx_sync_pending_object_revision",
     "SyncPendingChanges",
     {"studySetId", "objectType", "objectId", "baseRevision"},
     false},
    // A push reads a set's oldest journal rows: without it the read sorts
    // every row of the set, payloads and all.
    {"idx_sync_pending_changes_study_set_created", "SyncPendingChanges", {"studySetId", "createdAt"}, false},
    {"idx_sync_staged_resources_studyset_sha", "SyncStagedResources", {"studySetId", "sha256"}, true},
    // A set's blob-cache rows: the start-up resource migration reads them
    // for every study set, and the cache may hold tens of thousands.
    {"idx_sync_blob_cache_study_set", "SyncBlobCache", {"studySetId"}, false},
};

// Defaults of columns when an upgrade adds them to rows that already exist.
struct UpgradeDefault {
  // Must equal a table name in kTables letter for letter; an entry that matches nothing is passed
  // over without an error.
  const char* table;
  // Takes its type and rule from kTables; only the default comes from here.
  const char* column;
  // SQL text as in kTables, so a text value would need its own single quotes.
  const char* defaultValue;
};

// Each column here has another default in kTables: unitVersion is 1 in a fresh table but 0 for
// rows that existed before the column, and coordinateSpace of Tapes is 0 but -1. The difference
// lets old rows be told from rows stored with the fresh value. The added column keeps this
// default, so a later insert that omits unitVersion stores 0 in an upgraded file and 1 in a fresh
// one. A column not listed, such as strokeAlgorithmVersion, is added with its kTables default.
const std::vector<UpgradeDefault> kUpgradeDefaults = {
    {"DrawPaths", "unitVersion", "0"},
    {"Tapes", "unitVersion", "0"},
    {"ReviewDrawPaths", "unitVersion", "0"},
    {"Tapes", "coordinateSpace", "-1"},
    {"DocCardContents", "coordinateUnitVersion", "0"},
    {"MindMapNodes", "coordinateUnitVersion", "0"},
    {"MindMapBackgroundBoards", "coordinateUnitVersion", "0"},
    {"MindMapFreeTexts", "coordinateUnitVersion", "0"},
    {"DrawPaths", "coordinateUnitVersion", "0"},
    {"Tapes", "coordinateUnitVersion", "0"},
    {"TextOrPictureInfos", "coordinateUnitVersion", "0"},
    {"BeautifiedHandwritingGlyphs", "coordinateUnitVersion", "0"},
    {"ReviewDrawPaths", "coordinateUnitVersion", "0"},
    {"ReviewObjects", "coordinateUnitVersion", "0"},
    {"StudyDocuments", "canvasCoordinateUnitVersion", "0"},
    {"StudyVisualInfos", "mindMapCoordinateUnitVersion", "0"},
};

// Joins names for a key, a unique group or an index and keeps their order: groupId and studyCardId
// become "groupId", "studyCardId". An empty list gives an empty string, which SQLite would refuse
// between the callers' parentheses.
QString quotedList(const QStringList& names) {
  QStringList quoted;
  // Quoting each name before the join keeps the commas outside the quotes; quoting the joined text
  // would make one long identifier.
  for (const auto& name : names) quoted << DatabaseSchema::quoted(name);
  return quoted.join(QStringLiteral(", "));
}

// Writes one column in the order name, type, rule, default; the tags column of StudySets becomes
// "tags" TEXT NOT NULL DEFAULT '[]'. singleKey says whether a key column may declare the primary
// key by itself, which works only when the table has one key column.
QString columnSql(const ColumnDefinition& column, bool singleKey) {
  QString sql = DatabaseSchema::quoted(QString::fromLatin1(column.name)) + u' ' + QString::fromLatin1(column.type);
  switch (column.rule) {
    case ColumnRule::key:
      // PRIMARY KEY on each of several columns would make SQLite reject the table for having more
      // than one primary key, so they get NOT NULL here and createTableSql adds the joint clause.
      sql += singleKey ? QStringLiteral(" PRIMARY KEY") : QStringLiteral(" NOT NULL");
      break;
    case ColumnRule::notNull:
      sql += QStringLiteral(" NOT NULL");
      break;
    case ColumnRule::unique:
      // SQLite builds an index for this constraint by itself, so moduleName needs no entry in
      // kIndexes. NULL is still accepted, and several NULLs do not clash.
      sql += QStringLiteral(" UNIQUE");
      break;
    case ColumnRule::nullable:
      // SQLite columns accept NULL unless told otherwise, so nothing is written.
      break;
  }
  // Tests the pointer, not the text, so an empty-text default still gets its clause. The value is
  // copied unescaped and must be a complete SQL literal.
  if (column.defaultValue) sql += QStringLiteral(" DEFAULT ") + QString::fromLatin1(column.defaultValue);
  return sql;
}

// A new random token for one document: 16 random bytes as 32 upper-case
// hexadecimal characters.
QString renewRevisionSql(const QString& row) {
  // row is the trigger's NEW or OLD, and arg puts it in both places of %1. The two names form the
  // key of StrokeCacheRevisions, so OR REPLACE creates the document's row the first time and
  // overwrites it later, leaving one row per document. Unlike a counter, a random token
  // practically never returns to an earlier value when its row is removed and made again. The
  // closing semicolon belongs to the text because a trigger body needs one after each statement.
  return QStringLiteral(
             "INSERT OR REPLACE INTO \"StrokeCacheRevisions\" (\"studySetId\", \"filePathName\", \"revision\") "
             "VALUES (%1.\"studySetId\", %1.\"filePathName\", upper(hex(randomblob(16))));")
      .arg(row);
}

}  // namespace

// Answers from this definition, not from an open file, so it cannot tell whether an upgrade still
// has to add the column.
bool TableDefinition::hasColumn(const QString& name) const { return column(name) != nullptr; }

// Compares case-sensitively, although SQLite itself ignores the case of ASCII column names. The
// pointer refers into this definition's own list and lives as long as the definition, which for
// the entries of kTables is the whole run. A missing column gives null; addColumnSql and
// checkedColumn turn that into an exception.
const ColumnDefinition* TableDefinition::column(const QString& name) const {
  for (const auto& c : columns) {
    if (name == QLatin1String(c.name)) return &c;
  }
  return nullptr;
}

// The order of the result becomes the order of the key in SQL: for StudyDocumentOutlineViewStates
// it is studySetId, filePathName, outlineId, so the primary key also serves lookups by studySetId
// alone. Unique columns and unique groups are not included.
QStringList TableDefinition::keyColumns() const {
  QStringList keys;
  for (const auto& c : columns) {
    if (c.rule == ColumnRule::key) keys << QString::fromLatin1(c.name);
  }
  return keys;
}

// Hands out the shared list itself, so a coroutine may keep references into it while suspended.
// The list is filled during static initialisation, so static initialisers in other source files
// cannot count on it.
const std::vector<TableDefinition>& DatabaseSchema::tables() { return kTables; }

// Raises instead of returning null, so callers can chain on the result as addColumnSql does. The
// name must have the exact case: "drawpaths" raises, though SQLite would find the table.
const TableDefinition& DatabaseSchema::table(const QString& name) {
  for (const auto& t : kTables) {
    if (name == QLatin1String(t.name)) return t;
  }
  throw std::invalid_argument("no table " + name.toStdString());
}

// Lists the indexes of all tables together, and a table may have several, as SyncPendingChanges
// has two; to create those of one table, filter by the table field.
const std::vector<IndexDefinition>& DatabaseSchema::indexes() { return kIndexes; }

// Takes the full name, idx_ included, and stops at the first match, so names must not repeat in
// kIndexes; SQLite also wants index names unique across the whole database, not per table.
const IndexDefinition& DatabaseSchema::index(const QString& name) {
  for (const auto& i : kIndexes) {
    if (name == QLatin1String(i.name)) return i;
  }
  throw std::invalid_argument("no index " + name.toStdString());
}

// Puts the columns first and the table constraints after them, the order SQLite demands.
// InfiniteCanvasConfigs gives CREATE TABLE "InfiniteCanvasConfigs" ("studySetId" TEXT NOT NULL,
// "filePathName" TEXT NOT NULL, "backgroundStyle" INTEGER NOT NULL, PRIMARY KEY ("studySetId",
// "filePathName")). With ifNotExists an existing table is left exactly as it is, so columns it
// lacks have to come through addColumnSql.
QString DatabaseSchema::createTableSql(const TableDefinition& table, bool ifNotExists) {
  const QStringList keys = table.keyColumns();
  QStringList parts;
  for (const auto& column : table.columns) parts << columnSql(column, keys.size() == 1);
  // Needed for composite keys alone; with one key the column already says PRIMARY KEY, and saying
  // it twice is an error in SQLite.
  if (keys.size() > 1) parts << QStringLiteral("PRIMARY KEY (%1)").arg(quotedList(keys));
  // Each group becomes a constraint of its own: ReviewCards gets UNIQUE ("groupId",
  // "studyCardId"), which allows the same studyCardId in different groups but not twice in one.
  for (const auto& group : table.uniqueGroups) parts << QStringLiteral("UNIQUE (%1)").arg(quotedList(group));
  // One arg call with all three texts fills the places in a single pass, so a percent sign and
  // digit inside a name or default would not be taken for another placeholder.
  return QStringLiteral("CREATE TABLE %1%2 (%3)")
      .arg(ifNotExists ? QStringLiteral("IF NOT EXISTS ") : QString(), quoted(QString::fromLatin1(table.name)),
           parts.join(QStringLiteral(", ")));
}

// Makes the statement that adds one listed column to a table the file already has; Tapes and
// coordinateSpace give ALTER TABLE "Tapes" ADD COLUMN "coordinateSpace" INTEGER NOT NULL DEFAULT
// -1. On a table with rows SQLite refuses a NOT NULL column without a default, and it never adds a
// UNIQUE one, so a new notNull column in kTables needs a default if upgrades are to add it. The
// column lands at the end of the table, so column order can differ from a fresh file and rows are
// best read by name.
QString DatabaseSchema::addColumnSql(const QString& tableName, const QString& columnName) {
  const auto* definition = table(tableName).column(columnName);
  if (!definition) {
    throw std::invalid_argument("table " + tableName.toStdString() + " has no column " + columnName.toStdString());
  }
  // Works on a copy, because the entry in kTables is const and must go on giving the fresh default
  // to createTableSql.
  ColumnDefinition column = *definition;
  // No match leaves the kTables default in place. The loop goes on after a match, so if a column
  // were listed twice the later entry would win.
  for (const auto& upgrade : kUpgradeDefaults) {
    if (tableName == QLatin1String(upgrade.table) && columnName == QLatin1String(upgrade.column)) {
      column.defaultValue = upgrade.defaultValue;
    }
  }
  // Passing false keeps PRIMARY KEY out of the text, as ADD COLUMN refuses it. SQLite has no IF
  // NOT EXISTS for columns, so running this on a table that has the column fails; the caller must
  // know that it is missing.
  return QStringLiteral("ALTER TABLE %1 ADD COLUMN %2").arg(quoted(tableName), columnSql(column, false));
}

// IF NOT EXISTS looks at the name alone: an index of that name with other columns stays as it is,
// so a changed definition needs a new name or a drop first. The table and the named columns must
// exist when the statement runs. idx_sync_staged_resources_studyset_sha gives CREATE UNIQUE INDEX
// IF NOT EXISTS "idx_sync_staged_resources_studyset_sha" ON "SyncStagedResources" ("studySetId",
// "sha256").
QString DatabaseSchema::createIndexSql(const IndexDefinition& index) {
  return QStringLiteral("CREATE %1INDEX IF NOT EXISTS %2 ON %3 (%4)")
      .arg(index.unique ? QStringLiteral("UNIQUE ") : QString(), quoted(QString::fromLatin1(index.name)),
           quoted(QString::fromLatin1(index.table)), quotedList(index.columns));
}

// These names are written a second time in strokeCacheTriggerSql, and the two must agree: code
// that drops the triggers by this list would otherwise miss one, and IF NOT EXISTS would then keep
// its old body.
QStringList DatabaseSchema::strokeCacheTriggerNames() {
  return {QStringLiteral("stroke_cache_replace_old"), QStringLiteral("stroke_cache_insert"),
          QStringLiteral("stroke_cache_update"), QStringLiteral("stroke_cache_delete")};
}

// Covers insert, update, delete and the row that a replacing insert pushes out. The texts name
// columns of DrawPaths and StrokeCacheRevisions directly, so renaming id, studySetId, filePathName
// or revision in kTables means changing them here too. The triggers run inside the writing
// statement, so a rolled-back write takes its new token back as well. They also run per row:
// inserting 1000 new strokes into one document renews its token 1000 times.
QStringList DatabaseSchema::strokeCacheTriggerSql() {
  // A replacing insert deletes the old row without firing the delete
  // trigger, so the document the stroke leaves is renewed before the insert.
  const QString replaceOld = QStringLiteral(
      "CREATE TRIGGER IF NOT EXISTS \"stroke_cache_replace_old\" BEFORE INSERT ON \"DrawPaths\" "
      "FOR EACH ROW BEGIN "
      "INSERT OR REPLACE INTO \"StrokeCacheRevisions\" (\"studySetId\", \"filePathName\", \"revision\") "
      "SELECT \"studySetId\", \"filePathName\", upper(hex(randomblob(16))) FROM \"DrawPaths\" WHERE \"id\" = NEW.\"id\"; "
      "END");
  // The event goes into the SQL in upper case and into the name in lower case: "DELETE" makes
  // stroke_cache_delete, the spelling in strokeCacheTriggerNames. The body must end with a
  // semicolon, because END follows it directly.
  const auto after = [](const char* event, const QString& body) {
    return QStringLiteral("CREATE TRIGGER IF NOT EXISTS \"stroke_cache_%1\" AFTER %2 ON \"DrawPaths\" FOR EACH ROW BEGIN %3 END")
        .arg(QString::fromLatin1(event).toLower(), QString::fromLatin1(event), body);
  };
  // If a stroke lies in document A and a replacing insert stores the same id in document B,
  // replaceOld renews A and the insert trigger renews B; for an id not yet present, replaceOld
  // selects no row and changes nothing. An update renews the documents of both OLD and NEW, so
  // moving a stroke touches both; if the document stays the same, its row is written twice and the
  // second token stands. An insert has no OLD row and a delete no NEW one.
  return {replaceOld, after("INSERT", renewRevisionSql(QStringLiteral("NEW"))),
          after("UPDATE", renewRevisionSql(QStringLiteral("OLD")) + u' ' + renewRevisionSql(QStringLiteral("NEW"))),
          after("DELETE", renewRevisionSql(QStringLiteral("OLD")))};
}

// Turns a name into an SQL identifier by doubling quotes inside it, so a"b becomes "a""b". Columns
// named like SQL words, such as left, then read as plain names. Text values do not belong here, as
// they take single quotes.
QString DatabaseSchema::quoted(const QString& identifier) {
  QString escaped = identifier;
  // Must come before the outer quotes are put on, or those would be doubled too.
  escaped.replace(u'"', QStringLiteral("\"\""));
  return u'"' + escaped + u'"';
}

// Checks a column name before it goes into SQL text, since names cannot be bound as parameters the
// way values can. Depending on its build, SQLite may read an unknown double-quoted name as a text
// constant instead of failing, so a misspelt column could go unnoticed; here it raises. An unknown
// table raises first, from table().
QString DatabaseSchema::checkedColumn(const QString& tableName, const QString& column) {
  if (!table(tableName).hasColumn(column)) {
    throw std::invalid_argument("table " + tableName.toStdString() + " has no column " + column.toStdString());
  }
  // Carries no table name, so a query over two tables that both have the column must put its own
  // qualifier in front.
  return quoted(column);
}

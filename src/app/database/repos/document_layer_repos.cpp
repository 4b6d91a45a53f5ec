#include "database/repos/document_layer_repos.h"

namespace {
const QString kTable = QStringLiteral("DocumentLayers");
const QString kObjectType = QStringLiteral("DocumentLayer");
const QString kOrder = QStringLiteral("\"sortIndex\" ASC, \"creationTime\" ASC");
}  // namespace

QCoro::Task<std::vector<DocumentLayer>> DocumentLayerRepos::getListAsync(QString studySetId, QString filePathName) {
  const auto rows = co_await readRowsAsync(kTable, QStringLiteral("\"studySetId\" = ? AND \"filePathName\" = ?"),
                                           {studySetId.toStdString(), filePathName.toStdString()}, kOrder, nullptr);
  co_return recordsFrom<DocumentLayer>(rows);
}

QCoro::Task<std::vector<DocumentLayer>> DocumentLayerRepos::getListByStudysetAsync(QString studySetId) {
  const auto rows =
      co_await readRowsAsync(kTable, QStringLiteral("\"studySetId\" = ?"), {studySetId.toStdString()}, kOrder, nullptr);
  co_return recordsFrom<DocumentLayer>(rows);
}

QCoro::Task<std::optional<DocumentLayer>> DocumentLayerRepos::getAsync(QString layerId) {
  co_return co_await readRecordByIdAsync<DocumentLayer>(kTable, layerId, nullptr);
}

QCoro::Task<bool> DocumentLayerRepos::insertAsync(DocumentLayer layer) {
  co_return co_await insertRowAsync(kTable, kObjectType, layer.toMap(), layer.id, layer.studySetId,
                                    QStringLiteral("添加图层失败: "), nullptr);
}

QCoro::Task<bool> DocumentLayerRepos::updateAsync(DocumentLayer layer) {
  co_return co_await updateRowAsync(kTable, kObjectType, layer.toMap(), layer.id, layer.studySetId,
                                    QStringLiteral("更新图层失败: "), nullptr);
}

QCoro::Task<bool> DocumentLayerRepos::updateListAsync(std::vector<DocumentLayer> layers) {
  co_return co_await writeListAsync(kTable, kObjectType, ListWrite::update, listItemsOf(layers),
                                    QStringLiteral("批量更新图层失败: "), nullptr);
}

QCoro::Task<bool> DocumentLayerRepos::deleteAsync(QString layerId) {
  co_return co_await deleteRowAsync(kTable, kObjectType, layerId, QStringLiteral("删除图层失败: "), nullptr);
}

/*
 * Reads layer rows through the base's shared row helpers in one common order, and hands a whole
 * list of layers to its list write.
 */
#include "database/repos/document_layer_repos.h"

namespace {
// Layers sharing a sortIndex, say 2 and 2, fall back to the lower creationTime first.
const QString kOrder = QStringLiteral("\"sortIndex\" ASC, \"creationTime\" ASC");
}  // namespace

QCoro::Task<std::vector<DocumentLayer>> DocumentLayerRepos::getListAsync(QString studySetId, QString filePathName) {
  // Values bind to the placeholders by position, so their order must follow the condition's.
  const auto rows = co_await readRowsAsync(table(), QStringLiteral("\"studySetId\" = ? AND \"filePathName\" = ?"),
                                           {studySetId.toStdString(), filePathName.toStdString()}, kOrder, nullptr);
  co_return RecordRows::read<DocumentLayer>(table(), rows);
}

QCoro::Task<std::vector<DocumentLayer>> DocumentLayerRepos::getListByStudysetAsync(QString studySetId) {
  const auto rows =
      co_await readRowsAsync(table(), QStringLiteral("\"studySetId\" = ?"), {studySetId.toStdString()}, kOrder, nullptr);
  co_return RecordRows::read<DocumentLayer>(table(), rows);
}

// Taken by value, the list lives in the coroutine until the awaited write ends.
QCoro::Task<bool> DocumentLayerRepos::updateListAsync(std::vector<DocumentLayer> layers) {
  co_return co_await writeListAsync(table(), type(), ListWrite::update, listItemsOf(layers),
                                    QStringLiteral("批量更新图层失败: "), nullptr);
}

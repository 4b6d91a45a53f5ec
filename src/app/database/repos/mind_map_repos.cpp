/*
 * Lists the maps of one study set, with no order asked of the query.
 */
#include "database/repos/mind_map_repos.h"

QCoro::Task<std::vector<MindMap>> MindMapRepos::getListAsync(QString studySetId) {
  co_return co_await readRecordsAsync<MindMap>(table(), QStringLiteral("\"studySetId\" = ?"), {studySetId.toStdString()},
                                               {}, nullptr);
}

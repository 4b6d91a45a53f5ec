/*
 * Gives the shared map item repository what it needs to serve background boards.
 */
#pragma once

#include "database/models/mind_map_background_board.h"
#include "database/repos/mind_map_item_repos.h"

// Rows of "MindMapBackgroundBoards".
class MindMapBackgroundBoardRepos : public MindMapItemRepos<MindMapBackgroundBoard> {
 public:
  // The strings fill Names by position: table, journal type, then the insert, update and delete
  // failure texts.
  MindMapBackgroundBoardRepos()
      : MindMapItemRepos({QStringLiteral("MindMapBackgroundBoards"), QStringLiteral("MindMapBackgroundBoard"),
                          QStringLiteral("添加脑图背景板失败: "), QStringLiteral("更新脑图背景板失败: "),
                          QStringLiteral("删除脑图背景板失败: ")}) {}
};

/*
 * Gives the shared map item repository what it needs to serve free texts.
 */
#pragma once

#include "database/models/mind_map_free_text.h"
#include "database/repos/mind_map_item_repos.h"

// Rows of "MindMapFreeTexts".
class MindMapFreeTextRepos : public MindMapItemRepos<MindMapFreeText> {
 public:
  // Names is filled by position: table, journal type, then insert, update and delete failure
  // texts.
  MindMapFreeTextRepos()
      : MindMapItemRepos({QStringLiteral("MindMapFreeTexts"), QStringLiteral("MindMapFreeText"),
                          QStringLiteral("添加脑图自由文本失败: "), QStringLiteral("更新脑图自由文本失败: "),
                          QStringLiteral("删除脑图自由文本失败: ")}) {}
};

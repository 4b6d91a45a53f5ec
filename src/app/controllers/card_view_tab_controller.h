#pragma once

#include "toolkit/rx/rx.h"

#include <QString>
#include <QStringList>

// The current tab of the workspace's card side panel. Each opened study set
// starts on the first tab.
class CardViewTabController {
 public:
  static constexpr int searchTab = 2;
  static constexpr int translationTab = 3;

  tk::Rx<int> tabIndex{0};
  const QStringList tabTitles = {QStringLiteral("学习"), QStringLiteral("复习"), QStringLiteral("搜索"),
                                 QStringLiteral("翻译"), QStringLiteral("书签")};

  // The same index again notifies nobody.
  void changeTab(int index) { tabIndex.set(index); }
  void showSearchTab() { changeTab(searchTab); }
};

#pragma once

#include "toolkit/rx/rx.h"

// Which home tab is selected. Registered permanently, so the choice
// outlives a re-created home page within one run; every run starts on 0.
class SidebarController {
 public:
  tk::Rx<int> selectedIndex{0};

  void changeTab(int index) { selectedIndex.set(index); }
};

#pragma once

#include "toolkit/rx/rx.h"

#include <QString>

// The text the side panel's translation tab translates, written by whoever
// asks for a translation.
class WebViewSearchController {
 public:
  tk::Rx<QString> searchText;
};

#pragma once

#include "controllers/web_view_environment.h"

#include <optional>

// Process-wide state that belongs to no screen: the web view's environment,
// made at start-up, or nothing when no runtime is present or it failed.
class GlobalController {
 public:
  std::optional<WebViewEnvironment> webViewEnvironment;
};

#pragma once

#include "toolkit/nav/binding.h"

// The binding of "/review/session": the review controller (normally there
// for good from home), the marks of the card faces, the lasso settings the scratch board shares, the
// scratch board and the session, each only when absent and made on first
// use. What it registers goes with the route.
class ReviewSessionBinding : public tk::Binding {
 public:
  void dependencies(const tk::RouteSettings& route) override;
};

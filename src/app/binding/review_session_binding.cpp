/*
 * Runs the controllers of a review session through one helper that registers a lazy factory for
 * each absent type. No route arguments are read, so the session has to learn what to review in
 * some other way.
 */
#include "binding/review_session_binding.h"

#include "controllers/lasso_controller.h"
#include "controllers/review_controller.h"
#include "controllers/review_draft_controller.h"
#include "controllers/review_draw_controller.h"
#include "controllers/review_object_controller.h"
#include "controllers/review_session_controller.h"
#include "toolkit/di/container.h"

namespace {

template <typename T>
void lazyPutIfAbsent() {
  tk::Container& container = tk::Container::instance();
  // T must have a default constructor. Leaving a registered type alone keeps the state of the
  // instance that other screens already use.
  if (!container.isRegistered<T>()) container.lazyPut<T>([] { return std::make_shared<T>(); });
}

}  // namespace

void ReviewSessionBinding::dependencies(const tk::RouteSettings&) {
  lazyPutIfAbsent<ReviewController>();
  lazyPutIfAbsent<ReviewDrawController>();
  lazyPutIfAbsent<ReviewObjectController>();
  lazyPutIfAbsent<LassoController>();
  lazyPutIfAbsent<ReviewDraftController>();
  lazyPutIfAbsent<ReviewSessionController>();
}

#pragma once

#include "toolkit/rx/rx.h"
#include "toolkit/rx/signal.h"
#include "toolkit/rx/subscription.h"

#include <QObject>

#include <utility>

namespace tk {

namespace detail {
// Ends subscription when context is destroyed.
void endWithContext(QObject* context, Subscription subscription);
}  // namespace detail

// Calls fn with every notice of source until context is destroyed, for a
// widget that follows a controller's events or values without a
// Subscription member of its own. Ending the source first is safe too.
template <typename... Args, typename Fn>
void observe(QObject* context, Signal<Args...>& source, Fn fn) {
  detail::endWithContext(context, source.connect(std::move(fn)));
}

// Calls fn with every new value of source until context is destroyed; the
// current value is not replayed.
template <typename T, typename Fn>
void observe(QObject* context, Rx<T>& source, Fn fn) {
  detail::endWithContext(context, source.subscribe(std::move(fn)));
}

}  // namespace tk

#include "toolkit/rx/observe.h"

#include <memory>
#include <stdexcept>

namespace tk::detail {

void endWithContext(QObject* context, Subscription subscription) {
  if (!context) throw std::invalid_argument("tk::observe needs a context object");
  // Ends at destroyed(), not when Qt drops the connection later on.
  auto held = std::make_shared<Subscription>(std::move(subscription));
  QObject::connect(context, &QObject::destroyed, [held] { held->disconnect(); });
}

}  // namespace tk::detail

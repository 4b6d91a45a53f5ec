/*
 * Copies of the returned function share one slot, which the first call empties, so only that call
 * gets the password.
 */
#include "folira/pdfium/password_provider.h"

#include <memory>

namespace {

QCoro::Task<std::optional<QString>> takeOnce(std::shared_ptr<std::optional<QString>> slot) {
  co_return std::exchange(*slot, std::nullopt);
}

}  // namespace

PasswordProvider createSimplePasswordProvider(QString password) {
  auto slot = std::make_shared<std::optional<QString>>(std::move(password));
  return [slot] { return takeOnce(slot); };
}

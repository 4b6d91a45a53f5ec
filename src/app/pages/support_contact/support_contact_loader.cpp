#include "pages/support_contact/support_contact_loader.h"

#include "api/account_api.h"
#include "middlewares/local_storage.h"

QCoro::Task<SupportInfo> SupportContactLoader::loadAsync() {
  try {
    co_return co_await AccountApi::fetchSupportContactAsync();
  } catch (const std::exception&) {
  }
  // The stored copy reads as the defaults when it is unreadable.
  co_return co_await LocalStorage::getSupportInfoAsync();
}

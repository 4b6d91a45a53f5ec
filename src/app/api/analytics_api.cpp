/*
 * Uploads client events in one batch and packs that upload, with a sign-in test, into the pair of
 * callbacks used elsewhere.
 */
#include "api/analytics_api.h"

#include "api/http/http_client.h"
#include "api/http/account_session_provider.h"

QCoro::Task<BatchEventResult> AnalyticsApi::batchTrackAsync(QList<AnalyticsEventInput> events) {
  tk::Json body = {{"events", tk::Json::array()}};
  for (const auto& event : events) body["events"].push_back(event.toJson());
  const tk::Json answer = co_await HttpClient::postAsync(QStringLiteral("/app-api/v1/events/batch"), std::move(body),
                                                         std::nullopt, true);
  HttpClient::ensureBusinessSuccess(answer);
  co_return BatchEventResult::fromJson(HttpClient::unwrapData(answer));
}

AnalyticsBackend AnalyticsApi::backend() {
  return {[](QList<AnalyticsEventInput> events) -> QCoro::Task<void> { co_await batchTrackAsync(std::move(events)); },
          [](QString reason) -> QCoro::Task<bool> {
            const auto session = AccountSessionProvider::current();
            if (!session) co_return false;
            // The refresh is awaited before the token is read, so the token tested is the one held
            // afterwards; if the refresh reports false, the token is not looked at.
            co_return co_await session->ensureFreshAccessTokenAsync(reason) && !session->accessToken().isEmpty();
          }};
}

/*
 * Asks the runner over a method channel to capture a region; an answer that is not a byte array
 * counts, like an empty one, as no picture.
 */
#include "services/channels/screenshot_service.h"

#include "toolkit/channel/method_channel.h"
#include "utils/app_engine.h"

QCoro::Task<std::optional<QByteArray>> ScreenshotService::captureRegionAsync(bool hideApp) {
  const tk::MethodChannel channel(QStringLiteral("vorazo/screenshot"), AppEngine::instance().messenger());
  const tk::ChannelValue answer =
      co_await channel.invokeMethod(QStringLiteral("captureRegion"), tk::ChannelMap{{"hideApp", hideApp}});
  const QByteArray* bytes = answer.getIf<QByteArray>();
  if (bytes == nullptr || bytes->isEmpty()) co_return std::nullopt;
  co_return *bytes;
}

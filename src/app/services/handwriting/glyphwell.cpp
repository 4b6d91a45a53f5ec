/*
 * Calls the recognition plug-in over a method channel and turns its loosely typed replies into the
 * application's own types. Each request awaits the reply and hands it to a separate parsing
 * function, which needs no channel itself. Field values are converted leniently, but a recognition
 * counts as done only with the status "completed".
 */
#include "services/handwriting/glyphwell.h"

#include "toolkit/channel/method_channel.h"
#include "toolkit/channel/platform_exception.h"
#include "utils/app_engine.h"

namespace {

tk::MethodChannel channel() {
  return tk::MethodChannel(QStringLiteral("vorazo/glyphwell"), AppEngine::instance().messenger());
}

// The text form of a value: null and a missing key give nothing.
std::optional<QString> textOf(const tk::ChannelValue& value) {
  if (value.isNull()) return std::nullopt;
  if (const auto* text = value.getIf<QString>()) return *text;
  if (const auto* flag = value.getIf<bool>()) return *flag ? QStringLiteral("true") : QStringLiteral("false");
  if (const auto integer = value.toInteger()) return QString::number(*integer);
  if (const auto number = value.toNumber()) return QString::number(*number);
  // A value of another kind counts as present but empty, so the value_or fallbacks of the callers
  // do not apply to it.
  return QString();
}

}  // namespace

GlyphwellCapabilities Glyphwell::capabilitiesOf(const tk::ChannelValue& reply) {
  // Only a boolean true counts as support; a missing key or a value of another type leaves it off.
  const auto* supported = reply.value("supported").getIf<bool>();
  return {.supported = supported && *supported, .unavailableReason = textOf(reply.value("unavailableReason"))};
}

std::vector<GlyphwellCandidate> Glyphwell::candidatesOf(const tk::ChannelValue& reply) {
  if (reply.value("status") != tk::ChannelValue("completed")) {
    throw tk::PlatformException(textOf(reply.value("errorCode")).value_or(QStringLiteral("recognition_failed")),
                                textOf(reply.value("message")));
  }
  const QString text = textOf(reply.value("recognizedText")).value_or(QString());
  // Blank text is a completed recognition that found nothing, so it gives no candidate and no
  // exception. Other text is passed on untrimmed.
  if (text.trimmed().isEmpty()) return {};
  return {GlyphwellCandidate{.recognizedText = text}};
}

QCoro::Task<GlyphwellCapabilities> Glyphwell::getCapabilities() {
  co_return capabilitiesOf(co_await channel().invokeMethod(QStringLiteral("getCapabilities")));
}

QCoro::Task<std::vector<GlyphwellCandidate>> Glyphwell::recognize(tk::ChannelList strokes, double width,
                                                                  double height) {
  const tk::ChannelValue arguments = tk::ChannelMap{
      {"strokes", std::move(strokes)}, {"writingArea", tk::ChannelMap{{"width", width}, {"height", height}}}};
  co_return candidatesOf(co_await channel().invokeMethod(QStringLiteral("recognize"), arguments));
}

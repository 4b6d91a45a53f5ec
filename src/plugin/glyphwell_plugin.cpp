/*
 * Answers the channel's two methods from one shared recogniser backend. A recognize call is parsed
 * on the calling thread, runs on the thread pool under the process-wide lock and comes back as a
 * RecognitionOutcome, which RecognizeAsync turns into a reply or a PlatformException.
 * getCapabilities reads the recogniser names under the same lock and then has the likely
 * recogniser readied in the background. Work on the pool holds its own reference to the backend
 * and never touches the plug-in object.
 */
#include "plugin/glyphwell_plugin.h"

#include "plugin/zinnia_recognizer_backend.h"
#include "toolkit/channel/not_implemented_error.h"
#include "toolkit/channel/platform_exception.h"

#include <QCoroFuture>
#include <QThreadPool>
#include <QtConcurrent>

#include <exception>

namespace {

const QString chineseTag = QStringLiteral("(API unavailable; matched by name)");

// The first match in the backend's order wins. Without a match the backend is given no name and
// falls back to its default recogniser.
std::optional<QString> chineseRecognizerOf(const QStringList& names) {
  for (const QString& name : names) {
    if (name.contains(QStringLiteral("Chinese")) || name.contains(QStringLiteral("中文"))) return name;
  }
  return std::nullopt;
}

// Flattens the results into one candidate list and joins the best text of each into
// recognizedText. Results {日, 目} and {本} give "日本" and three candidates with the ranks 0, 1, 0 and
// the result indexes 0, 0, 1. An empty text is left out, but the ranks after it do not move up.
tk::ChannelValue replyOf(const std::optional<QString>& chinese, const std::vector<RecognitionResult>& results) {
  tk::ChannelList candidates;
  QString recognizedText;
  for (qint32 resultIndex = 0; resultIndex < qint32(results.size()); ++resultIndex) {
    const RecognitionResult& texts = results[resultIndex];
    for (qint32 rank = 0; rank < qint32(texts.size()); ++rank) {
      if (texts[rank].isEmpty()) continue;
      if (rank == 0) recognizedText += texts[rank];
      candidates.push_back(tk::ChannelMap{
          {"text", texts[rank]}, {"score", nullptr}, {"rank", rank}, {"resultIndex", resultIndex}});
    }
  }
  // Counted before the list is moved into the reply.
  const qint32 count = qint32(candidates.size());
  return tk::ChannelMap{{"status", "completed"},
                        {"recognizer", "InkRecognizerContainer"},
                        {"selectedLanguageTag", chinese ? chineseTag : QString()},
                        {"selectedRecognizer", chinese.value_or(QString())},
                        {"chineseRecognizerSelected", chinese.has_value()},
                        {"candidateCount", count},
                        {"candidates", std::move(candidates)},
                        {"recognizedText", recognizedText}};
}

// Plain data back to the calling thread: the reply, or the failure text.
struct RecognitionOutcome {
  tk::ChannelValue reply;
  // Empty means success, so a failure must always carry some text here.
  QString failure;
};

// A capability query comes ahead of the first recognition: the recogniser
// it will use is readied meanwhile, off the calling thread.
void prepareInBackground(std::shared_ptr<RecognizerBackend> backend, std::optional<QString> name) {
  // The task owns copies of the pointer and the name, as it may run after the caller has returned.
  QThreadPool::globalInstance()->start([backend = std::move(backend), name = std::move(name)] {
    try {
      const std::lock_guard lock(GlyphwellPlugin::recognitionLock());
      backend->prepare(name);
    } catch (...) {
      // The first recognition meets the same failure and reports it.
    }
  });
}

// Turns exceptions into an outcome on the worker, so that the caller alone decides how to raise
// them. The lock is held until the reply is built, which keeps the name lookup and the recognition
// together.
RecognitionOutcome recognizeLocked(RecognizerBackend& backend, const RecognitionRequest& request) {
  try {
    const std::lock_guard lock(GlyphwellPlugin::recognitionLock());
    const std::optional<QString> chinese = chineseRecognizerOf(backend.recognizerNames());
    return {replyOf(chinese, backend.recognize(request, chinese)), {}};
  } catch (const std::exception& error) {
    // Any caught failure is a failure, also one without a text.
    const QString text = QString::fromUtf8(error.what());
    return {{}, text.isEmpty() ? GlyphwellPlugin::fallbackFailure : text};
  } catch (...) {
    return {{}, GlyphwellPlugin::fallbackFailure};
  }
}

}  // namespace

void GlyphwellPlugin::RegisterWithRegistrar(tk::PluginRegistrar& registrar) {
  RegisterWithRegistrar(registrar, std::make_shared<ZinniaRecognizerBackend>(ZinniaRecognizerBackend::modelDirectory()));
}

void GlyphwellPlugin::RegisterWithRegistrar(tk::PluginRegistrar& registrar,
                                            std::shared_ptr<RecognizerBackend> backend) {
  registrar.addPlugin(std::make_unique<GlyphwellPlugin>(registrar.messenger(), std::move(backend)));
}

// The handler captures this, so the destructor has to take it off the channel again.
GlyphwellPlugin::GlyphwellPlugin(tk::BinaryMessenger& messenger, std::shared_ptr<RecognizerBackend> backend)
    : _channel(channelName, messenger), _backend(std::move(backend)) {
  _channel.setMethodCallHandler(
      [this](QString method, tk::ChannelValue arguments) { return HandleMethodCall(std::move(method), std::move(arguments)); });
}

GlyphwellPlugin::~GlyphwellPlugin() { _channel.setMethodCallHandler({}); }

// One mutex for the process, not one per plug-in: instances with different backends also wait for
// each other. The local static is initialised once, even when several threads arrive together.
std::mutex& GlyphwellPlugin::recognitionLock() {
  static std::mutex lock;
  return lock;
}

// Method and arguments are taken by value because the coroutine can outlive the caller's
// expressions while it is suspended. Bad arguments are refused here, before any work reaches the
// pool.
QCoro::Task<tk::ChannelValue> GlyphwellPlugin::HandleMethodCall(QString method, tk::ChannelValue arguments) {
  if (method == QLatin1String("getCapabilities")) co_return GetCapabilities();
  if (method != QLatin1String("recognize")) throw tk::NotImplementedError(channelName, method);
  auto parsed = RecognitionRequest::parse(arguments);
  if (auto* message = std::get_if<QString>(&parsed)) throw tk::PlatformException(QStringLiteral("invalid_input"), *message);
  co_return co_await RecognizeAsync(std::get<RecognitionRequest>(std::move(parsed)));
}

// Waits on the calling thread for a recognition or preparation under way. The lock is released at
// the end of the try block, before the background task that needs it is queued.
tk::ChannelValue GlyphwellPlugin::GetCapabilities() {
  QStringList names;
  try {
    // The model list is read under the lock the recognitions hold.
    const std::lock_guard lock(recognitionLock());
    names = _backend->recognizerNames();
  } catch (const std::exception& error) {
    throw tk::PlatformException(QStringLiteral("capability_failed"), QString::fromUtf8(error.what()));
  }
  if (!names.isEmpty()) prepareInBackground(_backend, chineseRecognizerOf(names));
  tk::ChannelList recognizers(names.begin(), names.end());
  tk::ChannelMap reply{{"supported", !names.isEmpty()}, {"recognizers", std::move(recognizers)}};
  if (names.isEmpty()) reply.insert("unavailableReason", unavailableReason);
  return reply;
}

QCoro::Task<tk::ChannelValue> GlyphwellPlugin::RecognizeAsync(RecognitionRequest request) {
  // The backend is shared with the task, so a recognition under way ends
  // normally also when the plug-in goes first.
  std::shared_ptr<RecognizerBackend> backend = _backend;
  RecognitionOutcome outcome = co_await QtConcurrent::run(QThreadPool::globalInstance(),
                                                          [backend, request = std::move(request)] {
                                                            return recognizeLocked(*backend, request);
                                                          });
  // Raised after the await, so the error reaches whoever awaits this task and not the pool thread.
  if (!outcome.failure.isEmpty()) throw tk::PlatformException(QStringLiteral("recognition_failed"), outcome.failure);
  co_return std::move(outcome.reply);
}

// A null registrar registers nothing.
void GlyphwellPluginRegisterWithRegistrar(tk::PluginRegistrar* registrar) {
  if (registrar) GlyphwellPlugin::RegisterWithRegistrar(*registrar);
}

#pragma once

#include "plugin/recognizer_backend.h"
#include "toolkit/channel/method_channel.h"
#include "toolkit/ui/plugin_registrar.h"

#include <QCoroTask>

#include <memory>
#include <mutex>

// Serves the recognition channel "vorazo/glyphwell": getCapabilities and
// recognize over a recogniser backend. Recognitions run on the thread pool,
// one at a time in the whole process, and are answered on the thread that
// received the call.
class GlyphwellPlugin : public tk::Plugin {
 public:
  static inline const QString channelName = QStringLiteral("vorazo/glyphwell");
  static inline const QString unavailableReason = QStringLiteral("未找到可用的手写识别模型，请安装手写识别模型包。");
  static inline const QString fallbackFailure = QStringLiteral("Handwriting recognition failed");

  // The default backend reads the zinnia models of the model directory
  // (VORAZO_GLYPHWELL_MODEL_DIR, else the tegaki models' directory).
  static void RegisterWithRegistrar(tk::PluginRegistrar& registrar);
  static void RegisterWithRegistrar(tk::PluginRegistrar& registrar, std::shared_ptr<RecognizerBackend> backend);

  GlyphwellPlugin(tk::BinaryMessenger& messenger, std::shared_ptr<RecognizerBackend> backend);
  ~GlyphwellPlugin() override;

  QCoro::Task<tk::ChannelValue> HandleMethodCall(QString method, tk::ChannelValue arguments);

  // Held by every recognition of the process, from its first stroke to its
  // complete reply.
  static std::mutex& recognitionLock();

 private:
  tk::ChannelValue GetCapabilities();
  QCoro::Task<tk::ChannelValue> RecognizeAsync(RecognitionRequest request);

  tk::MethodChannel _channel;
  std::shared_ptr<RecognizerBackend> _backend;
};

extern "C" {
// The plug-in's export: registers GlyphwellPlugin with the engine's registrar.
__attribute__((visibility("default"))) void GlyphwellPluginRegisterWithRegistrar(tk::PluginRegistrar* registrar);
}

/*
 * Takes dropped paths from a platform channel, keeps those that name existing files of a supported
 * type, and awaits the listener with the highest id. initialize installs the handler; a call then
 * passes from _handleNativeCallAsync, which turns the argument into strings, to
 * _dispatchDroppedPathsAsync, which filters and delivers.
 */
#include "services/import/windows_pdf_drop_service.h"

#include "services/import/supported_import_file.h"
#include "toolkit/channel/method_channel.h"
#include "toolkit/channel/not_implemented_error.h"
#include "utils/app_engine.h"

#include <QFileInfo>

namespace {

const QString kChannel = QStringLiteral("vorazo/windows_pdf_drop");

}  // namespace

WindowsPdfDropService& WindowsPdfDropService::instance() {
  static WindowsPdfDropService service;
  return service;
}

void WindowsPdfDropService::initialize() { initialize(AppEngine::instance().messenger()); }

void WindowsPdfDropService::initialize(tk::BinaryMessenger& messenger) {
  // Both overloads share the flag, so a later call with another messenger changes nothing either.
  if (_isInitialized) return;
  _isInitialized = true;
  tk::MethodChannel(kChannel, messenger).setMethodCallHandler([this](QString method, tk::ChannelValue arguments) {
    return _handleNativeCallAsync(std::move(method), std::move(arguments));
  });
}

int WindowsPdfDropService::registerListener(Listener listener) {
  // Ids are not reused, so a late unregister cannot remove another screen's entry.
  _listeners.emplace(++_lastListenerId, std::move(listener));
  return _lastListenerId;
}

// An unknown id is ignored. When the newest entry goes, the one registered before it receives the
// drops again.
void WindowsPdfDropService::unregisterListener(int id) { _listeners.erase(id); }

QCoro::Task<tk::ChannelValue> WindowsPdfDropService::_handleNativeCallAsync(QString method,
                                                                           tk::ChannelValue arguments) {
  if (method != QLatin1String("onFilesDropped"))
    throw tk::NotImplementedError(kChannel, method, QStringLiteral("未实现 Windows 拖放方法：") + method);
  const auto* items = arguments.getIf<tk::ChannelList>();
  if (!items) co_return tk::ChannelValue();
  QStringList paths;
  for (const tk::ChannelValue& item : *items) paths << item.textForm();
  co_await _dispatchDroppedPathsAsync(std::move(paths));
  co_return tk::ChannelValue();
}

QCoro::Task<> WindowsPdfDropService::_dispatchDroppedPathsAsync(QStringList paths) {
  QStringList files;
  for (const QString& dropped : paths) {
    const QString path = dropped.trimmed();
    // The name is tested first, so the disk is asked only about paths with a supported extension.
    if (SupportedImportFile::isSupported(path) && QFileInfo(path).isFile()) files << path;
  }
  if (files.isEmpty() || _listeners.empty()) co_return;
  // A copy: the listener may unregister itself while it handles the drop.
  const Listener newest = _listeners.rbegin()->second;
  co_await newest(files);
}

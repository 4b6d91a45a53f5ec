/*
 * Runs a switch that reads its first state from local storage and passes each change on to two
 * upload services. The shared _busy flag ties the steps together: it starts true, _loadAsync
 * clears it once the stored value is shown, and _toggleAsync holds it while a change is applied.
 * _onChanged reads it to decide whether a tap starts a new change.
 */
#include "pages/settings/diagnostics_settings_card.h"

#include "middlewares/local_storage.h"
#include "services/diagnostics/client_exception_monitor_service.h"
#include "services/diagnostics/crash_reporter_service.h"
#include "toolkit/async/detach.h"

#include <QPointer>

DiagnosticsSettingsCard::DiagnosticsSettingsCard(bool narrow, QWidget* parent)
    : SettingsSwitchTile(QStringLiteral("异常诊断日志上传"),
                         QStringLiteral("开启后，在程序出现异常时上传不包含客户数据的错误日志。"), narrow, true,
                         [this](bool value) { _onChanged(value); }, parent) {
  setObjectName(QStringLiteral("diagnosticsSettingsCard"));
  tk::detach(_loadAsync(), QStringLiteral("DiagnosticsSettingsCard._loadAsync"));
}

void DiagnosticsSettingsCard::_onChanged(bool value) {
  if (_busy) {
    // The tap's value is undone, so the switch keeps showing the state it had before.
    setValue(!value);
    return;
  }
  tk::detach(_toggleAsync(value), QStringLiteral("DiagnosticsSettingsCard._toggleAsync"));
}

QCoro::Task<> DiagnosticsSettingsCard::_loadAsync() {
  QPointer<DiagnosticsSettingsCard> self(this);
  const bool enabled = co_await LocalStorage::getExceptionMonitorUploadEnabledAsync();
  // The card can be destroyed during the wait, and its members must not be touched after that.
  if (!self) co_return;
  setValue(enabled);
  _busy = false;
}

// A failing call leaves the switch busy no longer and showing what is
// stored, so that the user sees the change did not take.
QCoro::Task<> DiagnosticsSettingsCard::_toggleAsync(bool value) {
  QPointer<DiagnosticsSettingsCard> self(this);
  setValue(value);
  _busy = true;
  // C++ forbids co_await inside a catch handler, so the exception is kept and the stored value is
  // read after the block.
  std::exception_ptr failure;
  try {
    co_await ClientExceptionMonitorService::instance().setUploadEnabledAsync(value);
    co_await CrashReporterService::instance().setUploadEnabledAsync(value);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!self) co_return;
  if (failure) {
    const bool stored = co_await LocalStorage::getExceptionMonitorUploadEnabledAsync();
    if (!self) co_return;
    setValue(stored);
    _busy = false;
    std::rethrow_exception(failure);
  }
  _busy = false;
}

/*
 * Turns key and pointer events into text lines while recording is on and publishes them through
 * lines. Start and stop set the flag that both record methods check, and every line, the opening
 * prompt included, passes through append, which trims the list. Disposal is final: append ignores
 * whatever comes after it, even if recording is started again.
 */
#include "services/shortcuts/shortcut_recording_diagnostics.h"

#include <QDebug>

namespace {

QString acceptedText(bool accepted) { return accepted ? QStringLiteral("true") : QStringLiteral("false"); }

}  // namespace

QCoro::Task<> ShortcutRecordingDiagnostics::startAsync() {
  _recording = true;
  append(QStringLiteral("开始录入诊断：请按下要录入的按键"));
  co_return;
}

QCoro::Task<> ShortcutRecordingDiagnostics::stopAsync() {
  _recording = false;
  co_return;
}

QCoro::Task<> ShortcutRecordingDiagnostics::disposeAsync() {
  _disposed = true;
  _recording = false;
  lines.set({});
  co_return;
}

void ShortcutRecordingDiagnostics::recordKey(const tk::KeyEventData& event, bool accepted) {
  if (!_recording) return;
  append(QStringLiteral("key %1 logical=%2 physical=%3 accepted=%4")
             .arg(QLatin1String(event.typeName()))
             .arg(event.logicalKey)
             .arg(event.physicalKey)
             .arg(acceptedText(accepted)));
}

void ShortcutRecordingDiagnostics::recordPointer(const tk::PointerEventData& event, bool accepted) {
  if (!_recording) return;
  // Rejected events that repeat the last buttons and device kind are dropped, so a stream of moves
  // does not push useful lines out of the log. Both optionals start empty, so the very first event
  // passes.
  if (!accepted && _lastButtons == event.buttons && _lastKind == event.kind) return;
  _lastButtons = event.buttons;
  _lastKind = event.kind;
  append(QStringLiteral("pointer %1 kind=%2 buttons=%3 device=%4 accepted=%5")
             .arg(QLatin1String(event.typeName()), QLatin1String(event.kindName()))
             .arg(event.buttons)
             .arg(event.device)
             .arg(acceptedText(accepted)));
}

void ShortcutRecordingDiagnostics::append(const QString& line) {
  if (_disposed) return;
  qDebug().noquote() << QStringLiteral("[ShortcutRecording] ") + line;
  QStringList next = lines.value();
  next.append(line);
  while (next.size() > maxLines) next.removeFirst();
  lines.set(next);
}

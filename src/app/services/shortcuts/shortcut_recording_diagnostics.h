#pragma once

#include "toolkit/rx/rx.h"
#include "toolkit/ui/key_event_data.h"
#include "toolkit/ui/pointer_event_data.h"

#include <QCoroTask>
#include <QStringList>

#include <optional>

// A log of the input seen while a shortcut is recorded, for the user to
// hand to support when a key cannot be recorded: the newest 100 lines,
// each also written to the debug output.
class ShortcutRecordingDiagnostics {
 public:
  static constexpr int maxLines = 100;

  tk::Rx<QStringList> lines;

  QCoro::Task<> startAsync();
  QCoro::Task<> stopAsync();
  QCoro::Task<> disposeAsync();
  bool isRecording() const { return _recording; }

  void recordKey(const tk::KeyEventData& event, bool accepted);
  // A pointer line repeats the buttons and device kind of the line before
  // only when the event gave a trigger.
  void recordPointer(const tk::PointerEventData& event, bool accepted);

 private:
  void append(const QString& line);

  bool _recording = false;
  bool _disposed = false;
  std::optional<int> _lastButtons;
  std::optional<tk::PointerEventData::DeviceKind> _lastKind;
};

#pragma once

#include "models/shortcut_binding.h"
#include "pages/settings/settings_dialog.h"
#include "services/shortcuts/shortcut_recording_diagnostics.h"
#include "services/shortcuts/stylus_button_tracker.h"

#include <QList>

#include <functional>
#include <memory>
#include <optional>

class QAbstractButton;
class QStackedWidget;
class SettingsLabel;
class SettingsRoundButton;
class SettingsTile;

// The dialog that adds or edits one shortcut: it records the trigger (a key
// with modifiers, a stylus button, a pen key or the pencil's double tap),
// lets the user choose the tap count and the action, and refuses a trigger
// that another binding already uses. While recording it has the keyboard
// to itself, so that Escape is recorded too.
class ShortcutEditor : public SettingsDialog {
 public:
  // The saved binding lands in result; cancelling leaves it empty.
  ShortcutEditor(std::optional<ShortcutBinding> edited, QList<ShortcutBinding> bindings,
                 std::shared_ptr<std::optional<ShortcutBinding>> result, QWidget* parent = nullptr);
  ~ShortcutEditor() override;

  // The frame's size in a window of this height.
  static int panelHeightFor(int windowHeight);

  void _startRecording();
  void _capture(ShortcutTrigger trigger);
  std::optional<QString> _conflict() const;
  bool isRecording() const { return _recording; }
  bool isChoosingAction() const { return _choosingAction; }
  const std::optional<ShortcutTrigger>& trigger() const { return _trigger; }
  ShortcutGestureAction action() const { return _action; }
  void setTapCount(ShortcutTapCount count);
  void chooseAction(ShortcutGestureAction action);
  void showActionPage();
  void save();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void tabletEvent(QTabletEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  QString extraStyleSheet() const override;

 private:
  // Tells whether the event was taken by the recorder.
  bool _key(const QKeyEvent& event);
  void _pointer(const tk::PointerEventData& event);
  void _stopRecording();
  void _backToEditor();
  QWidget* _buildEditor();
  QWidget* _buildActionPage();
  QWidget* _footer();
  QWidget* _segmented();
  SettingsTile* _row(char32_t icon, const QString& objectName, std::function<void()> onTap);
  void _refresh();

  std::optional<ShortcutBinding> _edited;
  QList<ShortcutBinding> _bindings;
  std::shared_ptr<std::optional<ShortcutBinding>> _result;
  std::optional<ShortcutTrigger> _trigger;
  ShortcutGestureAction _action;
  ShortcutTapCount _tapCount;
  bool _recording = false;
  bool _choosingAction = false;
  bool _recordedOnce = false;
  StylusButtonTracker _stylusTracker;
  ShortcutRecordingDiagnostics _diagnostics;
  std::function<void()> _removePenKeyListener;
  std::function<void()> _removePencilListener;

  QStackedWidget* _pages = nullptr;
  SettingsTile* _triggerRow = nullptr;
  SettingsTile* _actionRow = nullptr;
  std::vector<SettingsTile*> _actionTiles;
  SettingsLabel* _title = nullptr;
  SettingsRoundButton* _back = nullptr;
  QWidget* _tapSelector = nullptr;
  SettingsLabel* _pencilTapText = nullptr;
  SettingsLabel* _conflictText = nullptr;
  QWidget* _copyDiagnostics = nullptr;
  QAbstractButton* _saveButton = nullptr;
  std::vector<std::pair<ShortcutTapCount, QAbstractButton*>> _tapButtons;
};

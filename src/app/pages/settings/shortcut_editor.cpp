/*
 * Lets the user record a trigger, choose its tap count and action, and save the result as a
 * binding. The members hold a draft; each change to it ends in _refresh, which derives the texts,
 * visibility and enabled states from that draft. Keys, pen events and two device channels all feed
 * _capture, but only while recording is on. Saving writes the binding into the shared result
 * before the dialog closes, so the opener finds it there; closing any other way leaves the result
 * untouched.
 */
#include "pages/settings/shortcut_editor.h"

#include "pages/settings/settings_icon.h"
#include "pages/settings/settings_label.h"
#include "pages/settings/settings_page_header.h"
#include "pages/settings/settings_palette.h"
#include "pages/settings/settings_surface_card.h"
#include "pages/settings/settings_tile.h"
#include "pages/widgets/icon_glyph.h"
#include "services/channels/apple_pencil_shortcut_channel.h"
#include "services/channels/focus_pen_key_channel.h"
#include "toolkit/async/detach.h"
#include "utils/app_engine.h"
#include "toolkit/ui/held_keys.h"
#include "toolkit/ui/key_event_data.h"
#include "widgets/messager.h"

#include <QApplication>
#include <QClipboard>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QUuid>

#include <algorithm>

namespace {

constexpr int kPanelMaxWidth = 416;

// Ignores the widget, but has the signature the labels expect of a colour function, so it can be
// used like a palette colour.
QColor errorColour(const QWidget&) { return QColor(0xE5, 0x48, 0x4D); }

QString tapCountWord(ShortcutTapCount count) {
  return count == ShortcutTapCount::single ? QStringLiteral("单击") : QStringLiteral("双击");
}

// A text that is a link: the accent colour with an action, the muted
// colour without one.
QPushButton* actionText(const QString& label, const QString& objectName) {
  auto* link = new QPushButton(label);
  link->setObjectName(objectName);
  link->setFlat(true);
  link->setCursor(Qt::PointingHandCursor);
  // The style sheet from extraStyleSheet selects link buttons by this property, as it does the tap
  // count buttons by theirs.
  link->setProperty("shortcutLink", true);
  return link;
}

}  // namespace

// The draft starts from the edited binding, or from no trigger, no action and a single tap for a
// new one. It is read from the member, as the parameter has been moved from by then.
ShortcutEditor::ShortcutEditor(std::optional<ShortcutBinding> edited, QList<ShortcutBinding> bindings,
                               std::shared_ptr<std::optional<ShortcutBinding>> result, QWidget* parent)
    : SettingsDialog(QString(), kPanelMaxWidth, parent),
      _edited(std::move(edited)),
      _bindings(std::move(bindings)),
      _result(std::move(result)),
      _trigger(_edited ? std::optional(_edited->trigger) : std::nullopt),
      _action(_edited ? _edited->action : ShortcutGestureAction::none),
      _tapCount(_edited ? _edited->trigger.tapCount : ShortcutTapCount::single) {
  setObjectName(QStringLiteral("shortcutEditor"));
  setFocusPolicy(Qt::StrongFocus);
  tk::HeldKeys::ensureInstalled();
  auto* header = new QHBoxLayout;
  _back = new SettingsRoundButton(SettingsIcon::chevronLeft, QStringLiteral("返回"));
  _back->setObjectName(QStringLiteral("shortcutEditorBack"));
  connect(_back, &QAbstractButton::clicked, this, [this] { _backToEditor(); });
  _title = new SettingsLabel(QString(), &SettingsPalette::inkColor, 17, QFont::Bold);
  _title->setObjectName(QStringLiteral("shortcutEditorTitle"));
  auto* close = new SettingsRoundButton(SettingsIcon::close, QStringLiteral("关闭"));
  close->setObjectName(QStringLiteral("shortcutEditorClose"));
  connect(close, &QAbstractButton::clicked, this, [this] { HomeDialog::close(std::nullopt); });
  header->addWidget(_back);
  header->addWidget(_title, 1);
  header->addWidget(close);
  body()->addLayout(header);
  // The order of the pages matters: _refresh selects the editor as index 0 and the action list as
  // index 1.
  _pages = new QStackedWidget;
  _pages->addWidget(_buildEditor());
  _pages->addWidget(_buildActionPage());
  body()->addWidget(_pages, 1);
  body()->addWidget(_footer());
  // A widget built without the engine (alone in a test) has no channels to
  // hear; no host of this build sends on them anyway.
  if (AppEngine::isAttached()) {
    // The listeners capture this dialog without owning it, so the returned remove functions are
    // kept and the destructor must call them.
    _removePenKeyListener = FocusPenKeyChannel::addListener(
        std::make_shared<const std::function<void(const ShortcutTrigger&)>>([this](const ShortcutTrigger& trigger) {
          if (_recording) _capture(trigger);
        }));
    _removePencilListener = ApplePencilShortcutChannel::addListener(std::make_shared<const std::function<void()>>([this] {
      if (!_recording) return;
      // The channel reports only that the gesture happened, so the trigger is put together here.
      // It is a double tap by nature.
      ShortcutTrigger pencil;
      pencil.applePencilDoubleTap = true;
      pencil.tapCount = ShortcutTapCount::double_;
      _capture(pencil);
    }));
  } else {
    // Empty functions stand in, so the destructor can call both without asking whether listeners
    // were added.
    _removePenKeyListener = _removePencilListener = [] {};
  }
  // Comes last because it touches widgets from the header, both pages and the footer.
  _refresh();
}

ShortcutEditor::~ShortcutEditor() {
  // Ends a recording that is still running, so the keyboard grab does not outlast the dialog.
  _stopRecording();
  _removePenKeyListener();
  _removePencilListener();
  tk::detach(_diagnostics.disposeAsync(), QStringLiteral("the shortcut recording diagnostics"));
}

// Leaves 32 pixels of the window free, caps the rest at 680 and takes three quarters. A window 800
// high gives 680 and so 510; one of 600 gives 568 and so 426. Below 32 the result is 0, not
// negative.
int ShortcutEditor::panelHeightFor(int windowHeight) { return int(std::clamp(windowHeight - 32, 0, 680) * 0.75); }

// The tile starts without texts, which _refresh fills in from the draft.
SettingsTile* ShortcutEditor::_row(char32_t icon, const QString& objectName, std::function<void()> onTap) {
  auto* tile = new SettingsTile(QString(), QString(), false, std::move(onTap));
  tile->setObjectName(objectName);
  auto* picture = new SettingsLabel(IconGlyph::text(icon), &SettingsPalette::accent, 0);
  picture->setFont(IconGlyph::font(22));
  tile->setLeading(picture);
  return tile;
}

QWidget* ShortcutEditor::_buildEditor() {
  auto* page = new QWidget;
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);
  auto* triggerCard = new SettingsSurfaceCard;
  _triggerRow = _row(SettingsIcon::keyboard, QStringLiteral("shortcutTriggerRow"), [this] { _startRecording(); });
  triggerCard->addRows({_triggerRow});
  column->addWidget(triggerCard);
  column->addWidget(new SettingsLabel(QStringLiteral("触发方式"), &SettingsPalette::mutedColor, 13, QFont::DemiBold));
  column->addWidget(_segmented());
  // Stands in for the tap count buttons when the trigger is the pencil gesture, whose count cannot
  // be chosen; _refresh shows one or the other.
  _pencilTapText = new SettingsLabel(QStringLiteral("双击（Apple Pencil 系统手势）"), &SettingsPalette::inkColor, 14);
  column->addWidget(_pencilTapText);
  column->addWidget(new SettingsLabel(QStringLiteral("触发行为"), &SettingsPalette::mutedColor, 13, QFont::DemiBold));
  auto* actionCard = new SettingsSurfaceCard;
  _actionRow = _row(SettingsIcon::bolt, QStringLiteral("shortcutActionRow"), [this] { showActionPage(); });
  actionCard->addRows({_actionRow});
  column->addWidget(actionCard);
  _conflictText = new SettingsLabel(QString(), &errorColour, 13);
  _conflictText->setObjectName(QStringLiteral("shortcutConflict"));
  _conflictText->setWordWrap(true);
  column->addWidget(_conflictText);
  auto* copy = actionText(QStringLiteral("按键无法录入？"), QStringLiteral("shortcutCopyDiagnostics"));
  connect(copy, &QAbstractButton::clicked, this, [this] {
    // Joins the diagnostic lines as they are at the time of the click, one per line.
    QApplication::clipboard()->setText(_diagnostics.lines.value().join(u'\n'));
    Messager::success(QStringLiteral("已复制按键信息，请提供给客服人员。"));
  });
  _copyDiagnostics = copy;
  column->addWidget(copy, 0, Qt::AlignLeft);
  column->addStretch(1);
  return page;
}

QWidget* ShortcutEditor::_segmented() {
  auto* selector = new QWidget;
  selector->setObjectName(QStringLiteral("shortcutTapCount"));
  auto* row = new QHBoxLayout(selector);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  for (const ShortcutTapCount count : {ShortcutTapCount::single, ShortcutTapCount::double_}) {
    auto* part = new QPushButton(tapCountWord(count));
    part->setObjectName(QStringLiteral("shortcutTapCount_") + shortcutTapCountName(count));
    // A click on the checked half would switch it off by itself. setTapCount ends in _refresh,
    // which sets both halves from the draft again, so exactly one stays checked.
    part->setCheckable(true);
    part->setProperty("segment", true);
    connect(part, &QAbstractButton::clicked, this, [this, count] { setTapCount(count); });
    row->addWidget(part, 1);
    _tapButtons.emplace_back(count, part);
  }
  _tapSelector = selector;
  return selector;
}

QWidget* ShortcutEditor::_buildActionPage() {
  auto* list = new QWidget;
  auto* column = new QVBoxLayout(list);
  column->setContentsMargins(0, 0, 0, 0);
  auto* card = new SettingsSurfaceCard;
  std::vector<QWidget*> rows;
  // Relies on the actions being numbered without gaps from 0 and on documentZoomOut being the
  // last. An action added after it needs this bound moved. The tiles are stored in the same order,
  // so _refresh can turn an index back into an action.
  for (int index = 0; index <= int(ShortcutGestureAction::documentZoomOut); ++index) {
    const auto action = ShortcutGestureAction(index);
    auto* tile = new SettingsTile(shortcutGestureActionLabel(action), QString(), false, [this, action] { chooseAction(action); });
    tile->setObjectName(QStringLiteral("shortcutEditorAction_") + shortcutGestureActionName(action));
    rows.push_back(tile);
    _actionTiles.push_back(tile);
  }
  card->addRows(rows);
  column->addWidget(card);
  column->addStretch(1);
  auto* scroll = new QScrollArea;
  scroll->setWidget(list);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  // Clears the backgrounds of the area and its content, so the dialog's panel shows behind the
  // card.
  scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
  return scroll;
}

// Placed below the stacked pages and not inside one, so Cancel and Save stay in reach while an
// action is being chosen.
QWidget* ShortcutEditor::_footer() {
  auto* footer = new QWidget;
  auto* row = new QHBoxLayout(footer);
  row->setContentsMargins(0, 0, 0, 0);
  auto* cancel = actionText(QStringLiteral("取消"), QStringLiteral("shortcutEditorCancel"));
  connect(cancel, &QAbstractButton::clicked, this, [this] { HomeDialog::close(std::nullopt); });
  auto* saveButton = new QPushButton(QStringLiteral("保存"));
  saveButton->setObjectName(QStringLiteral("shortcutEditorSave"));
  saveButton->setCursor(Qt::PointingHandCursor);
  connect(saveButton, &QAbstractButton::clicked, this, [this] { save(); });
  _saveButton = saveButton;
  row->addWidget(cancel);
  row->addStretch(1);
  row->addWidget(saveButton);
  return footer;
}

// Must be called after every change to the draft or to the recording state, since the widgets do
// not follow the members by themselves. It changes no draft value.
void ShortcutEditor::_refresh() {
  const bool editing = _edited.has_value();
  _title->setText(_choosingAction ? QStringLiteral("选择触发行为")
                  : editing       ? QStringLiteral("编辑快捷方式")
                                  : QStringLiteral("新增快捷方式"));
  _back->setVisible(_choosingAction);
  _pages->setCurrentIndex(_choosingAction ? 1 : 0);
  // Recording takes precedence over a trigger that is already set, so re-recording shows the
  // waiting text and not the old keys.
  _triggerRow->setTitle(_recording ? QStringLiteral("等待输入…") : _trigger ? _trigger->displayLabel() : QStringLiteral("录入按键"));
  _triggerRow->setSubtitle(_recording ? QStringLiteral("请按下键盘键或触控笔按键") : QStringLiteral("点击此行录入或重新录入"));
  _actionRow->setTitle(shortcutGestureActionLabel(_action));
  _actionRow->setSubtitle(QStringLiteral("点击选择动作"));
  const bool pencil = _trigger && _trigger->applePencilDoubleTap;
  _tapSelector->setVisible(!pencil);
  _pencilTapText->setVisible(pencil);
  // setChecked does not emit clicked, so this does not lead back into setTapCount.
  for (const auto& [count, button] : _tapButtons) button->setChecked(count == _tapCount);
  for (size_t index = 0; index < _actionTiles.size(); ++index) {
    const bool current = ShortcutGestureAction(index) == _action;
    _actionTiles[index]->setTrailingGlyph(current ? std::optional<char32_t>(SettingsIcon::check) : std::nullopt, &SettingsPalette::selection);
  }
  const std::optional<QString> conflict = _conflict();
  _conflictText->setText(conflict.value_or(QString()));
  _conflictText->setVisible(conflict.has_value());
  // Offered only after a recording attempt in this dialog, and only when there is something to
  // copy.
  _copyDiagnostics->setVisible(_recordedOnce && !_diagnostics.lines.value().isEmpty());
  // The same conditions that save checks: no recording, a trigger and no conflict. The action is
  // not among them, so a binding with the action none can be saved.
  _saveButton->setEnabled(!_recording && _trigger && !conflict);
  restyle();
}

QString ShortcutEditor::extraStyleSheet() const {
  const QString accent = SettingsPalette::accent(*this).name();
  const QString border = SettingsPalette::border(*this).name();
  const QString ink = SettingsPalette::inkColor(*this).name();
  const QString surface = SettingsPalette::surfaceBackground(*this).name();
  // %1 is the accent, %2 the border, %3 the ink, %4 the surface and %5 the muted colour. They are
  // read from the palette on each call, so the sheet fits the theme at that moment.
  return QStringLiteral(
             "QPushButton[shortcutLink=\"true\"] { color: %1; background: transparent; border: none; padding: 4px 2px; }"
             "QPushButton[shortcutLink=\"true\"]:disabled { color: %5; }"
             "#shortcutEditorSave { color: white; background: %1; border: none; border-radius: 10px; padding: 8px 22px; }"
             "#shortcutEditorSave:disabled { background: %2; }"
             "QPushButton[segment=\"true\"] { color: %3; background: %4; border: 1px solid %2; padding: 7px; }"
             "QPushButton[segment=\"true\"]:checked { color: white; background: %1; border-color: %1; }")
      .arg(accent, border, ink, surface, SettingsPalette::mutedColor(*this).name());
}

void ShortcutEditor::_startRecording() {
  // Forgets earlier pen input, so that a tap begun before the recording cannot complete a trigger
  // in it.
  _stylusTracker.clear();
  tk::detach(_diagnostics.startAsync(), QStringLiteral("the shortcut recording diagnostics"));
  _recording = true;
  _recordedOnce = true;
  setFocus();
  // With the keyboard grabbed, keys such as Tab or Space reach this dialog and can be recorded,
  // where they would otherwise move the focus or press a button.
  grabKeyboard();
  _refresh();
}

void ShortcutEditor::_stopRecording() {
  // Capturing, hiding and destroying the dialog all call this, whether or not a recording runs;
  // the early return keeps the grab and the diagnostics from being ended twice.
  if (!_recording) return;
  _recording = false;
  releaseKeyboard();
  tk::detach(_diagnostics.stopAsync(), QStringLiteral("the shortcut recording diagnostics"));
}

// Recording is stopped first, so one recording yields one trigger and the final _refresh already
// shows it as finished.
void ShortcutEditor::_capture(ShortcutTrigger trigger) {
  _stopRecording();
  if (trigger.applePencilDoubleTap) _tapCount = ShortcutTapCount::double_;
  // The recorded trigger takes over the count chosen in the editor, except for the pencil gesture,
  // which forces a double tap first. The count is then read back, so the buttons and the trigger
  // agree.
  _trigger = trigger.withTapCount(_tapCount);
  _tapCount = _trigger->tapCount;
  _refresh();
}

// Compares signatures, and returns the message for the first binding that matches, or nothing
// while there is no trigger. It is worked out anew on each call, so a changed tap count is taken
// into account at once.
std::optional<QString> ShortcutEditor::_conflict() const {
  if (!_trigger) return std::nullopt;
  const QString signature = _trigger->signature();
  for (const ShortcutBinding& binding : _bindings) {
    // The binding being edited is skipped by its id; otherwise opening and saving it unchanged
    // would conflict with itself.
    if (_edited && binding.id == _edited->id) continue;
    if (binding.trigger.signature() == signature) {
      return QStringLiteral("该按键已绑定：%1“%2”")
          .arg(tapCountWord(binding.trigger.tapCount), shortcutGestureActionLabel(binding.action));
    }
  }
  return std::nullopt;
}

void ShortcutEditor::setTapCount(ShortcutTapCount count) {
  // The count is kept even before there is a trigger, and _capture applies it to the one recorded
  // later.
  _tapCount = count;
  if (_trigger) _trigger = _trigger->withTapCount(count);
  _refresh();
}

void ShortcutEditor::chooseAction(ShortcutGestureAction action) {
  _action = action;
  _backToEditor();
}

void ShortcutEditor::showActionPage() {
  _choosingAction = true;
  _refresh();
}

void ShortcutEditor::_backToEditor() {
  _choosingAction = false;
  _refresh();
}

void ShortcutEditor::save() {
  // Repeats the button's conditions, because this method can also be called without going through
  // the button.
  if (_recording || !_trigger || _conflict()) return;
  // An edited binding keeps its id, so the opener can tell which one to replace; a new one gets a
  // fresh UUID.
  const QString id = _edited ? _edited->id : QUuid::createUuid().toString(QUuid::WithoutBraces);
  *_result = ShortcutBinding{id, *_trigger, _action};
  HomeDialog::close(QStringLiteral("save"));
}

// Returns whether the event was used up. While recording that is true of all keys, even those that
// form no trigger, so Escape does not close the dialog in the middle of a recording.
bool ShortcutEditor::_key(const QKeyEvent& event) {
  if (!_recording) return false;
  const tk::KeyEventData data = tk::KeyEventData::of(event);
  const auto trigger = ShortcutTrigger::fromKey(data, tk::HeldKeys::heldFor(event));
  // Noted before _capture, which stops the diagnostics. A key that gives no trigger is noted too,
  // and the recording goes on.
  _diagnostics.recordKey(data, trigger.has_value());
  if (trigger) _capture(*trigger);
  return true;
}

void ShortcutEditor::keyPressEvent(QKeyEvent* event) {
  if (_key(*event)) return;
  // Escape goes back one step at a time: from the action list to the editor, and from there out of
  // the dialog without a result.
  if (event->key() == Qt::Key_Escape) {
    if (_choosingAction) {
      _backToEditor();
    } else {
      HomeDialog::close(std::nullopt);
    }
    return;
  }
  SettingsDialog::keyPressEvent(event);
}

void ShortcutEditor::keyReleaseEvent(QKeyEvent* event) {
  // Releases are offered to the recording as well. Once a press has been captured the recording is
  // over, so its release goes to the base class.
  if (!_key(*event)) SettingsDialog::keyReleaseEvent(event);
}

void ShortcutEditor::tabletEvent(QTabletEvent* event) {
  for (const tk::PointerEventData& pointer : tk::PointerEventData::of(*event)) _pointer(pointer);
  // Accepting keeps Qt from sending the same pen input again as mouse events.
  event->accept();
}

void ShortcutEditor::_pointer(const tk::PointerEventData& event) {
  // The tracker sees pen events outside a recording too, and so do the diagnostics; the check for
  // recording comes only at the end. If one event completes several triggers, the first is taken.
  const QList<ShortcutTrigger> triggers = _stylusTracker.handle(event);
  _diagnostics.recordPointer(event, !triggers.isEmpty());
  if (_recording && !triggers.isEmpty()) _capture(triggers.first());
}

void ShortcutEditor::hideEvent(QHideEvent* event) {
  // A hidden dialog must not go on holding the keyboard grab, as keys would then not reach the
  // rest of the application.
  _stopRecording();
  SettingsDialog::hideEvent(event);
}

void ShortcutEditor::resizeEvent(QResizeEvent* event) {
  // The dialog covers the window; its panel takes a share of the height.
  card()->setFixedHeight(panelHeightFor(height()));
  SettingsDialog::resizeEvent(event);
}

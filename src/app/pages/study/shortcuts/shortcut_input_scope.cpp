/*
 * Takes triggers from three places: keys through an application-wide event filter, canvas pointers
 * through a static entry, and pen or pencil channels through listeners. They meet in
 * _handleTrigger, which looks up the bindings and gives them to the press recogniser; its result
 * comes back through _due to _schedule, which runs the action or keeps it in a single waiting
 * slot. _flush empties that slot once the running action has ended or the last pointer has lifted.
 * Availability is checked again at the steps along this path, because focus, route or views can
 * change in between.
 */
#include "pages/study/shortcuts/shortcut_input_scope.h"

#include "controllers/study_detail_visual_controller.h"
#include "middlewares/local_storage.h"
#include "base/registered_controller.h"
#include "pages/study/shortcuts/shortcut_gesture_controller.h"
#include "services/channels/apple_pencil_shortcut_channel.h"
#include "services/channels/focus_pen_key_channel.h"
#include "toolkit/async/detach.h"
#include "utils/app_engine.h"
#include "toolkit/async/error_router.h"
#include "toolkit/nav/navigator.h"
#include "toolkit/ui/held_keys.h"
#include "toolkit/ui/key_event_data.h"
#include "toolkit/ui/logical_keyboard_key.h"
#include "widgets/messager.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QDebug>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QTimer>

namespace {

ShortcutInputScope*& currentScope() {
  static ShortcutInputScope* scope = nullptr;
  return scope;
}

int& editorCount() {
  static int count = 0;
  return count;
}

// Read-only fields do not count, so shortcuts keep working while one of them has the focus.
bool isEditableTextField(const QWidget& widget) {
  if (const auto* line = qobject_cast<const QLineEdit*>(&widget)) return !line->isReadOnly();
  if (const auto* text = qobject_cast<const QTextEdit*>(&widget)) return !text->isReadOnly();
  if (const auto* plain = qobject_cast<const QPlainTextEdit*>(&widget)) return !plain->isReadOnly();
  if (const auto* spin = qobject_cast<const QAbstractSpinBox*>(&widget)) return !spin->isReadOnly();
  return false;
}

bool focusIsInTextField() {
  // The parents are searched too, so focus on a child inside an editable field counts as focus in
  // the field.
  for (const QWidget* widget = QApplication::focusWidget(); widget; widget = widget->parentWidget()) {
    if (isEditableTextField(*widget)) return true;
  }
  return false;
}

void logFailure(const char* what, std::exception_ptr failure) {
  qWarning().noquote() << QStringLiteral("[ShortcutInput] %1: ").arg(QString::fromUtf8(what)) +
                              tk::ErrorRouter::describe(failure);
}

ShortcutBinding fallback(qint64 key, ShortcutGestureAction action) {
  ShortcutBinding binding;
  binding.trigger.keyId = key;
  binding.trigger.modifiers = 1;
  // The signature is derived from the trigger, so the key and modifiers must be set before the id
  // is built.
  binding.id = QStringLiteral("default:") + binding.trigger.inputSignature();
  binding.action = action;
  return binding;
}

}  // namespace

ShortcutInputScope::ShortcutInputScope(QWidget* page)
    : QObject(page), _page(page), _pressRecognizer([this](const ShortcutBinding& binding) { _due(binding); }) {
  currentScope() = this;
  page->setFocusPolicy(Qt::StrongFocus);
  tk::HeldKeys::ensureInstalled();
  // Installed on the application, the filter sees the events of every widget; _isKeyForPage picks
  // out the ones to read.
  qApp->installEventFilter(this);
  connect(qApp, &QApplication::focusChanged, this, [this] { _checkAvailability(); });
  connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
    _focused = state == Qt::ApplicationActive;
    // A pointer lifted while another window is active may never be reported here. Left in
    // _canvasPointers, it would hold back every later action.
    _reset();
  });
  connect(qApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* window) {
    _focused = window != nullptr;
    _reset();
  });
  _revision = LocalStorage::shortcutBindingsRevision().subscribe([this](int) {
    tk::detach(_reload(), QStringLiteral("loading the shortcuts"));
  });
  // A widget built without the engine (alone in a test) has no channels to
  // hear; no host of this build sends on them anyway.
  if (AppEngine::isAttached()) {
    _removePenKeyListener = FocusPenKeyChannel::addListener(std::make_shared<const std::function<void(const ShortcutTrigger&)>>(
        [this](const ShortcutTrigger& trigger) {
          if (_available()) _handleTrigger(trigger);
        }));
    _removePencilListener = ApplePencilShortcutChannel::addListener(std::make_shared<const std::function<void()>>([this] {
      ShortcutTrigger trigger;
      trigger.applePencilDoubleTap = true;
      trigger.tapCount = ShortcutTapCount::double_;
      if (_available()) _handleTrigger(trigger);
    }));
  } else {
    // The destructor calls both removers without a check, and calling an empty std::function
    // throws, so they are set to functions that do nothing.
    _removePenKeyListener = _removePencilListener = [] {};
  }
  tk::detach(_reload(), QStringLiteral("loading the shortcuts"));
}

ShortcutInputScope::~ShortcutInputScope() {
  // A newer scope may have taken over already, and its pointer must not be cleared.
  if (currentScope() == this) currentScope() = nullptr;
  qApp->removeEventFilter(this);
  _removePenKeyListener();
  _removePencilListener();
  _reset();
}

int ShortcutInputScope::textEditorCount() { return editorCount(); }

void ShortcutInputScope::setTextEditorCount(int count) {
  editorCount() = count;
  if (count > 0 && currentScope()) currentScope()->_reset();
}

void ShortcutInputScope::handleCanvasPointer(const tk::PointerEventData& event) {
  if (currentScope()) currentScope()->_handlePointer(event);
}

ShortcutInputScope* ShortcutInputScope::current() { return currentScope(); }

bool ShortcutInputScope::_available() const {
  if (!_page || !_focused) return false;
  if (!_isPageCurrentRoute()) return false;
  if (editorCount() >= 1) return false;
  // With no visual controller registered, the view check is skipped and the page counts as shown.
  if (const auto visual = registeredController<StudyDetailVisualController>()) {
    if (!visual->isVisible(ViewType::document) && !visual->isVisible(ViewType::mindMap)) return false;
  }
  return !focusIsInTextField();
}

bool ShortcutInputScope::_isPageCurrentRoute() const {
  if (!_page->isVisible()) return false;
  // Climbs to the nearest Navigator and compares its current widget with the ancestor directly
  // below it. For a page inside a wrapper inside a Navigator, it is the wrapper that must be
  // current. A page with no Navigator above it counts as current.
  for (QWidget* child = _page; child->parentWidget(); child = child->parentWidget()) {
    if (const auto* navigator = dynamic_cast<tk::Navigator*>(child->parentWidget())) {
      return navigator->currentWidget() == child;
    }
  }
  return true;
}

void ShortcutInputScope::_checkAvailability() {
  // Losing availability drops the waiting action and any half-finished press, but not the
  // pointers, which may still be down and whose lifts are still to come.
  if (_available()) return;
  _dropPending();
  _pressRecognizer.reset();
}

bool ShortcutInputScope::_isKeyForPage(QObject* watched) const {
  auto* widget = qobject_cast<QWidget*>(watched);
  if (!widget || !_page) return false;
  // A key event travels up from the focus widget; it is read once, where
  // it starts: at the focus widget, or at the window when nothing has focus.
  // The page is the window's current route, so every key of its window is
  // the page's (the overlays over it included).
  QWidget* focus = QApplication::focusWidget();
  const QWidget* start = focus ? focus : _page->window();
  return widget == start && widget->window() == _page->window();
}

bool ShortcutInputScope::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  // The page takes the keyboard when it is first shown, so that its keys
  // reach the scope rather than a field that took the focus on its own.
  if (type == QEvent::Show && watched == _page && !_shown) {
    _shown = true;
    _page->setFocus();
  }
  if ((type == QEvent::KeyPress || type == QEvent::KeyRelease) && _isKeyForPage(watched)) {
    return _handleKey(*static_cast<QKeyEvent*>(event));
  }
  return QObject::eventFilter(watched, event);
}

// A bound key is consumed on press, repeat and release alike, so the focus widget never sees part
// of it; only the first press fires the trigger. While shortcuts rest, keys pass through
// untouched.
bool ShortcutInputScope::_handleKey(const QKeyEvent& event) {
  if (!_available()) {
    _dropPending();
    _pressRecognizer.reset();
    return false;
  }
  tk::KeyEventData data = tk::KeyEventData::of(event);
  // A repeat is read as the press it repeats, so that a held bound key is
  // recognised and its repeats swallowed.
  const bool repeat = data.type == tk::KeyEventData::Type::repeat;
  if (repeat) data.type = tk::KeyEventData::Type::down;
  const auto trigger = ShortcutTrigger::fromKey(data, tk::HeldKeys::heldFor(event));
  if (!trigger) return false;
  const bool bound = _findBinding(*trigger, ShortcutTapCount::single) ||
                     _findBinding(*trigger, ShortcutTapCount::double_) || _defaultBinding(*trigger);
  if (!bound) return false;
  // The original event type is tested here, as data.type has been rewritten for repeats.
  if (event.type() == QEvent::KeyPress && !repeat) _handleTrigger(*trigger);
  return true;
}

std::optional<ShortcutBinding> ShortcutInputScope::_findBinding(const ShortcutTrigger& trigger,
                                                                ShortcutTapCount tapCount) const {
  const QString input = trigger.inputSignature();
  for (const ShortcutBinding& binding : _bindings) {
    // A binding whose action is none is treated as absent, so giving Ctrl+Z no action leaves the
    // built-in undo in force. Where two bindings share an input and tap count, the first in the
    // list wins.
    if (binding.action != ShortcutGestureAction::none && binding.trigger.tapCount == tapCount &&
        binding.trigger.inputSignature() == input) {
      return binding;
    }
  }
  return std::nullopt;
}

std::optional<ShortcutBinding> ShortcutInputScope::_defaultBinding(const ShortcutTrigger& trigger) {
  namespace K = tk::LogicalKeyboardKey;
  static const ShortcutBinding undo = fallback(K::keyZ, ShortcutGestureAction::undo);
  static const ShortcutBinding redo = fallback(K::keyY, ShortcutGestureAction::redo);
  const QString input = trigger.inputSignature();
  if (input == undo.trigger.inputSignature()) return undo;
  if (input == redo.trigger.inputSignature()) return redo;
  return std::nullopt;
}

void ShortcutInputScope::_handleTrigger(const ShortcutTrigger& trigger) {
  if (!_available()) return;
  std::optional<ShortcutBinding> single = _findBinding(trigger, ShortcutTapCount::single);
  // The user's own single-press binding goes before the built-in one.
  if (!single) single = _defaultBinding(trigger);
  _pressRecognizer.press(trigger, _findBinding(trigger, ShortcutTapCount::double_), single);
}

void ShortcutInputScope::_due(const ShortcutBinding& binding) {
  if (_available()) _schedule(binding);
}

// Only one action can wait, and the first to come keeps the slot. If three triggers fire during
// one long action, the first of them runs afterwards and the other two are dropped.
void ShortcutInputScope::_schedule(const ShortcutBinding& binding) {
  if (_canvasPointers.isEmpty() && !_executing) {
    tk::detach(_execute(binding), QStringLiteral("a shortcut action"));
  } else if (!_pendingBinding) {
    _pendingBinding = binding;
  }
}

QCoro::Task<> ShortcutInputScope::_execute(ShortcutBinding binding) {
  // The page can close during the await and take the scope with it, so members are touched only
  // after this pointer has been checked.
  QPointer<ShortcutInputScope> self(this);
  // QCoro tasks start at once, so the flag is already up when _schedule returns and a second
  // trigger finds it.
  _executing = true;
  std::exception_ptr failure;
  try {
    const auto controller = tk::Container::instance().find<ShortcutGestureController>();
    co_await controller->executeActionAsync(binding.action, QStringLiteral("binding:") + binding.id);
  } catch (...) {
    // The exception is kept rather than passed on, so that a failed action also lowers _executing
    // and lets the waiting one run.
    failure = std::current_exception();
  }
  if (failure) {
    logFailure("执行动作失败", failure);
    if (self) Messager::warn(QStringLiteral("快捷方式执行失败，请重试"));
  }
  if (!self) co_return;
  _executing = false;
  // With a pointer still down the slot is left alone; the last lift will flush it.
  if (_canvasPointers.isEmpty()) _flush();
}

void ShortcutInputScope::_flush() {
  // The slot is emptied first, because _schedule may have to put the binding back if an action is
  // still running. A binding that finds the shortcuts unavailable is dropped.
  const std::optional<ShortcutBinding> pending = std::exchange(_pendingBinding, std::nullopt);
  if (pending && _available() && _canvasPointers.isEmpty()) _schedule(*pending);
}

void ShortcutInputScope::_handlePointer(const tk::PointerEventData& event) {
  using Type = tk::PointerEventData::Type;
  // Recorded before the triggers are handled, so a barrel button reported with the pen's own touch
  // waits for the lift. It is recorded even while shortcuts rest, since they may become available
  // before the pointer lifts.
  if (event.type == Type::down) _canvasPointers.insert(event.pointer);
  if (!_available()) {
    _dropPending();
    _pressRecognizer.reset();
  }
  // The tracker is fed even while shortcuts rest, so that it misses no button change;
  // _handleTrigger refuses the triggers then.
  for (const ShortcutTrigger& trigger : _stylusTracker.handle(event)) _handleTrigger(trigger);
  // Comes after the loop, so triggers read from the cancel event itself are discarded too.
  if (event.type == Type::cancel) {
    _dropPending();
    _pressRecognizer.reset();
  }
  if (event.type == Type::up || event.type == Type::cancel) {
    _canvasPointers.remove(event.pointer);
    // The action runs once the lift has been drawn.
    if (_canvasPointers.isEmpty()) QTimer::singleShot(0, this, [this] { _flush(); });
  }
}

QCoro::Task<> ShortcutInputScope::_reload() {
  QPointer<ShortcutInputScope> self(this);
  _pressRecognizer.reset();
  _dropPending();
  // Loads can overlap when the bindings change quickly. If load 1 finishes after load 2 has begun,
  // its number no longer matches _loadGeneration and its result is thrown away.
  const int generation = ++_loadGeneration;
  std::exception_ptr failure;
  QList<ShortcutBinding> loaded;
  try {
    loaded = co_await LocalStorage::getShortcutBindingsAsync();
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) logFailure("读取配置失败", failure);
  // The pointer is tested first, since reading _loadGeneration needs a living scope.
  if (!self || generation != _loadGeneration) co_return;
  // After a failed load the list is empty, which leaves only the built-in undo and redo.
  _bindings = loaded;
  // An action may have been queued from the old list during the await, and its binding may no
  // longer exist.
  _dropPending();
  if (failure) {
    QTimer::singleShot(0, this, [] { Messager::warn(QStringLiteral("快捷方式读取失败，请在设置中检查")); });
  }
}

// Forgets the pointers as well as the presses, so it suits moments when their lifts may be missed,
// unlike _checkAvailability.
void ShortcutInputScope::_reset() {
  _stylusTracker.clear();
  _canvasPointers.clear();
  _dropPending();
  _pressRecognizer.reset();
}

void ShortcutInputScope::_dropPending() { _pendingBinding.reset(); }

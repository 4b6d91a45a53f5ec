/*
 * Builds the main window and runs the application inside it. create() lays out the title strip and
 * the view, starts the engine on that view, serves the channels and then calls the entry, while
 * the window stays hidden until a frame has been drawn. Some channel handlers borrow the window or
 * the pen cursor handler, so the destructor detaches them before those objects go. Closing takes
 * two passes through closeEvent(): the first is refused and puts the question to the engine, and a
 * granted answer closes again with _exitAllowed set.
 */
#include "runner/engine_host_window.h"

#include "plugin/glyphwell_plugin.h"
#include "runner/app_update_channel_handler.h"
#include "runner/clipboard_channel_handler.h"
#include "runner/content_centred_dialogs.h"
#include "runner/crash_marker_exception_filter.h"
#include "runner/frameless_window_frame.h"
#include "runner/main_window_geometry.h"
#include "runner/pen_cursor_channel_handler.h"
#include "runner/screen_region_capture.h"
#include "runner/touch_title_bar.h"
#include "toolkit/async/detach.h"
#include "toolkit/channel/not_implemented_error.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QShortcut>

namespace {

QCoro::Task<tk::ChannelValue> handleCrashDiagnosticsCall(QString method, tk::ChannelValue arguments) {
  if (method != QLatin1String("configure")) throw tk::NotImplementedError(QStringLiteral("vorazo/crash_diagnostics"), method);
  // Anything but a text path leaves the earlier configuration in force.
  if (const QString* path = arguments.value("path").getIf<QString>()) CrashMarkerExceptionFilter::configure(*path);
  co_return tk::ChannelValue();
}

// The screen the window opens on is the one that holds its origin.
QRect placeOnScreen(QPoint origin, QSize size) {
  QScreen* screen = QGuiApplication::screenAt(origin);
  // An origin that lies on no screen, as when a monitor was unplugged, falls back to the primary
  // one. With no screen at all the wanted rectangle is used unchanged.
  if (!screen) screen = QGuiApplication::primaryScreen();
  const QRect wanted(origin, size);
  return screen ? MainWindowGeometry::fit(wanted, screen->availableGeometry(), screen->devicePixelRatio()) : wanted;
}

}  // namespace

EngineHostWindow::EngineHostWindow(Entry entry) : _entry(entry) { setWindowFlag(Qt::FramelessWindowHint); }

EngineHostWindow::~EngineHostWindow() { releaseChannels(); }

bool EngineHostWindow::create(const QString& title, QPoint origin, QSize size) {
  setWindowTitle(title);
  setGeometry(placeOnScreen(origin, size));
  createFrame();
  auto* view = new QWidget(this);
  setCentralWidget(view);
  view->setFocus();
  new ContentCentredDialogs(this, view);
  _engine = std::make_unique<tk::Engine>(view);
  _penCursor = std::make_unique<PenCursorChannelHandler>(view);
  // The native plug-ins come before the runner's own channels.
  GlyphwellPluginRegisterWithRegistrar(&_engine->registrarForPlugin(QStringLiteral("GlyphwellPlugin")));
  registerChannels();
  // Registered before the entry runs, so that the application's first frame cannot slip by. The
  // QPointer turns the callback into a no-op if the window is gone by then.
  _engine->afterNextFrame([window = QPointer<EngineHostWindow>(this)] {
    if (window) window->show();
  });
  _entry(_engine.get());
  return true;
}

void EngineHostWindow::createFrame() {
  _titleBar = new TouchTitleBar(this);
  setMenuWidget(_titleBar);
  connect(_titleBar, &TouchTitleBar::focusLeft, this, &EngineHostWindow::focusContent);
  // As Alt+F6 reaches a window's own controls elsewhere.
  connect(new QShortcut(QKeySequence(Qt::ALT | Qt::Key_F6), this), &QShortcut::activated, _titleBar,
          &TouchTitleBar::focusFirstButton);
  new FramelessWindowFrame(this, TouchTitleBar::height, TouchTitleBar::buttonStripWidth);
}

void EngineHostWindow::focusContent() {
  if (QWidget* content = centralWidget()) content->setFocus(Qt::OtherFocusReason);
}

void EngineHostWindow::registerChannels() {
  // In the order the application expects them; the PDF drop channel only
  // carries calls to the application.
  for (const char* name : {"vorazo/clipboard", "vorazo/screenshot", "vorazo/crash_diagnostics", "vorazo/app_update",
                           "vorazo/windows_pdf_drop", "vorazo/pen_cursor"}) {
    _channels.emplace_back(QString::fromLatin1(name), _engine->messenger());
  }
  // Handlers are attached by position in the list above, so inserting or reordering a name there
  // means changing these indices too.
  _channels[0].setMethodCallHandler(&ClipboardChannelHandler::handle);
  _channels[1].setMethodCallHandler([this](QString method, tk::ChannelValue arguments) {
    return ScreenRegionCapture::handle(this, std::move(method), std::move(arguments));
  });
  _channels[2].setMethodCallHandler(&handleCrashDiagnosticsCall);
  _channels[3].setMethodCallHandler(
      [handler = AppUpdateChannelHandler([window = QPointer<EngineHostWindow>(this)] {
         // Queued, so the close runs later from the event loop and not inside the handler's own
         // call.
         if (window) QMetaObject::invokeMethod(window, &QWidget::close, Qt::QueuedConnection);
       })](QString method, tk::ChannelValue arguments) { return handler.handle(std::move(method), std::move(arguments)); });
  _channels[5].setMethodCallHandler([cursor = _penCursor.get()](QString method, tk::ChannelValue arguments) {
    return cursor->handle(std::move(method), std::move(arguments));
  });
}

void EngineHostWindow::releaseChannels() {
  // The last handler holds a bare pointer to _penCursor, so the handlers are detached before that
  // object is destroyed.
  for (auto channel = _channels.rbegin(); channel != _channels.rend(); ++channel) channel->setMethodCallHandler({});
  _channels.clear();
  _penCursor.reset();
}

void EngineHostWindow::closeEvent(QCloseEvent* event) {
  // Without an engine there is nobody to ask, so the window closes at once.
  if (_exitAllowed || !_engine) {
    event->accept();
    return;
  }
  event->ignore();
  // Further close attempts while an answer is pending are swallowed, so one question is open at a
  // time.
  if (_exitRequested) return;
  _exitRequested = true;
  tk::detach(answerExitRequestAsync(), QStringLiteral("the exit request"));
}

QCoro::Task<> EngineHostWindow::answerExitRequestAsync() {
  QPointer<EngineHostWindow> self(this);
  const bool allowed = co_await _engine->requestExit();
  // The window can be destroyed during the wait, so no member may be touched before this check.
  if (!self) co_return;
  // Reset on a refusal too, so that a later close asks again.
  _exitRequested = false;
  if (!allowed) co_return;
  // Set before close(), which enters closeEvent() again and would otherwise ask a second time.
  _exitAllowed = true;
  close();
}

/*
 * Hosts the settings panels inside one frame and decides how that frame sits in the window. The
 * controller's panel value drives it: a change goes to showPanel, which retires the old widget,
 * has buildPanel make the new one and fades between them. Resizing takes the same path without a
 * fade when a width threshold is crossed, since panels receive their compact and narrow flags only
 * when they are built. After each resize placeFrame positions the frame, and paintEvent draws the
 * page colour and the shadow around it.
 */
#include "pages/settings/settings_page.h"

#include "controllers/app_update_controller.h"
#include "controllers/settings_controller.h"
#include "pages/home/home_design.h"
#include "pages/settings/about_content.h"
#include "pages/settings/legal_content_dialog.h"
#include "pages/settings/settings_main_content.h"
#include "pages/settings/settings_label.h"
#include "pages/settings/settings_page_header.h"
#include "pages/settings/settings_palette.h"
#include "pages/settings/settings_panel_frame.h"
#include "pages/settings/settings_text_sizes.h"
#include "pages/settings/shortcut_gesture_action_content.h"
#include "pages/settings/shortcut_gesture_list_content.h"
#include "pages/settings/shortcut_settings_content.h"
#include "pages/widgets/fading_picture.h"
#include "base/app_navigator.h"
#include "toolkit/async/detach.h"
#include "toolkit/di/container.h"
#include "toolkit/rx/observe.h"

#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QVBoxLayout>

namespace {

constexpr int kBoxMaxWidth = 760;
// Taken from the page width as a whole, so 60 pixels stay free on each side until the box reaches
// its maximum at a page width of 880.
constexpr int kBoxSideGap = 120;
constexpr int kBoxMargin = 16;

// The effect and the animation both belong to the content, so a panel deleted in the middle of its
// fade takes them along and the finished handler cannot run on a dead widget.
void fadeInPanel(QWidget& content) {
  auto* effect = new QGraphicsOpacityEffect(&content);
  effect->setOpacity(0);
  content.setGraphicsEffect(effect);
  auto* animation = new QPropertyAnimation(effect, "opacity", &content);
  animation->setDuration(SettingsPage::fadeMillis);
  animation->setStartValue(0.0);
  animation->setEndValue(1.0);
  animation->setEasingCurve(QEasingCurve::OutCubic);
  // The effect goes once the fade has ended, so that the panel draws
  // straight to the screen again.
  QObject::connect(animation, &QPropertyAnimation::finished, &content, [&content] { content.setGraphicsEffect(nullptr); });
  animation->start(QAbstractAnimation::DeleteWhenStopped);
}

// The update controller lives for the whole run once start-up has made it.
void checkForUpdates() {
  tk::detach(tk::Container::instance().find<AppUpdateController>()->checkUpdateAsync(), QStringLiteral("the update check"));
}

}  // namespace

// The frame has to exist before the first showPanel, which adds the panel to the frame's layout.
// That first panel is built as neither compact nor narrow, because the page has no real width yet;
// the first resizeEvent rebuilds it if the window turns out smaller.
SettingsPage::SettingsPage(QWidget* parent)
    : QWidget(parent), _controller(tk::Container::instance().find<SettingsController>()), _frame(new SettingsPanelFrame(this)) {
  setObjectName(QStringLiteral("settingsPage"));
  setFocusPolicy(Qt::StrongFocus);
  tk::observe(this, _controller->panel, [this](SettingsPanel panel) { showPanel(panel, true); });
  showPanel(_controller->panel.value(), false);
}

void SettingsPage::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), SettingsPalette::shellBackground(*this));
  if (_compact || !HomeDesign::hasCardShadow(*this)) return;
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  // Six faint rounded rectangles on top of each other make the shadow: close to the frame all of
  // them overlap, further out fewer do. Each grows by one pixel, and the whole is shifted down by
  // two, so the last one reaches 6 pixels past the sides, 4 above and 8 below. The radius starts
  // from the frame's own 20 to keep the corners parallel.
  for (int step = 1; step <= 6; ++step) {
    painter.setBrush(QColor(13, 27, 54, 6));
    painter.drawRoundedRect(QRectF(_frame->geometry()).adjusted(-step, -step + 2, step, step + 2), 20 + step, 20 + step);
  }
}

void SettingsPage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const bool compact = width() < compactWidth;
  const bool narrow = width() < SettingsTextSizes::narrowWindowWidth;
  // Rebuilding is limited to crossings of a threshold, as it replaces the whole panel. Going from
  // 800 to 700 pixels changes compact only, and going on to 500 changes narrow only; a resize from
  // 700 to 600 just moves the frame.
  if (compact != _compact || narrow != _narrow) {
    _compact = compact;
    _narrow = narrow;
    showPanel(_controller->panel.value(), false);
  }
  placeFrame();
}

void SettingsPage::keyPressEvent(QKeyEvent* event) {
  // Escape leaves the screen from the main panel only. On the other panels the key goes on to the
  // base class.
  if (event->key() == Qt::Key_Escape && _controller->panel.value() == SettingsPanel::settings) {
    AppNavigator::back();
    return;
  }
  QWidget::keyPressEvent(event);
}

void SettingsPage::placeFrame() {
  auto* frame = static_cast<SettingsPanelFrame*>(_frame);
  // The boxed state is set before the geometry, because a change of size makes the frame compute
  // its clipping from that state.
  frame->setBoxed(!_compact);
  if (_compact) {
    _frame->setGeometry(rect());
  } else {
    // A page 1000 pixels wide gets min(880, 760) = 760, starting at x = 120; the margin of 16 then
    // leaves a frame 728 wide. At 760, the smallest width that is not compact, the box is 640 and
    // the frame 608.
    const int boxWidth = std::min(width() - kBoxSideGap, kBoxMaxWidth);
    const QRect box((width() - boxWidth) / 2, 0, boxWidth, height());
    _frame->setGeometry(box.adjusted(kBoxMargin, kBoxMargin, -kBoxMargin, -kBoxMargin));
  }
  // The shadow is painted by the page and not by the frame, so the page has to repaint when the
  // frame moves.
  update();
}

void SettingsPage::showPanel(SettingsPanel panel, bool animated) {
  if (_content) {
    // The fade-out is started while the old panel is still visible and in its place in the frame.
    if (animated) FadingPicture::fadeOut(*_content, fadeMillis);
    // The change may come from a button of the old panel, which is still
    // handling its click.
    _content->hide();
    // Losing its parent also takes the old panel out of the frame's layout, so the new one does
    // not share the space with it until the deferred deletion happens.
    _content->setParent(nullptr);
    _content->deleteLater();
  }
  _content = buildPanel(panel);
  _frame->layout()->addWidget(_content);
  _content->show();
  if (animated) fadeInPanel(*_content);
}

QWidget* SettingsPage::buildPanel(SettingsPanel panel) {
  // Holds its own share of the controller, so the callback stays valid for as long as the panel
  // keeps it.
  const auto backToSettings = [controller = _controller] { controller->backToSettings(); };
  switch (panel) {
    case SettingsPanel::about:
      return new AboutContent(_compact, _narrow, _controller);
    case SettingsPanel::shortcutGestures:
      return new ShortcutGestureListContent(_compact, _narrow, _controller);
    case SettingsPanel::shortcutGestureAction:
      return new ShortcutGestureActionContent(_compact, _narrow, _controller);
    case SettingsPanel::shortcuts:
      return new ShortcutSettingsContent(backToSettings, _compact, _narrow);
    case SettingsPanel::settings:
      // The main panel is built after the switch, which also makes it the result for a value that
      // has no case.
      break;
  }
  return new SettingsMainContent(
      _compact, _narrow, _controller,
      {[] { AppNavigator::back(); }, [] { showLegalDialog(LegalDocumentType::userAgreement); },
       [] { showLegalDialog(LegalDocumentType::privacyPolicy); },
       &checkForUpdates});
}

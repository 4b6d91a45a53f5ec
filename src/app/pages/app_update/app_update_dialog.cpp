/*
 * Shows the controller's update state as one card centred on a dimmed layer. Each change the
 * controller reports goes to refresh, which picks a panel and either refills the download lines or
 * throws the card away and builds a new one with AppUpdatePanels. A resize only lays the card out
 * again unless it crosses the compact width, which calls for a new card. Every build ends in
 * layOutCard, because the card's size depends on its content.
 */
#include "pages/app_update/app_update_dialog.h"

#include "controllers/app_update_controller.h"
#include "pages/app_update/app_update_panels.h"
#include "theme/app_theme.h"

#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// Black at alpha 0x8C, which is 140 of 255 or about 55 percent.
const QColor kScrim = QColor::fromRgba(0x8C000000);
constexpr int kScrimMargin = 12;

}  // namespace

AppUpdateDialog::AppUpdateDialog(std::shared_ptr<AppUpdateController> controller, QWidget* parent)
    : QWidget(parent), _controller(std::move(controller)) {
  setObjectName(QStringLiteral("appUpdateDialog"));
  setAttribute(Qt::WA_NoMousePropagation);
  setFocusPolicy(Qt::StrongFocus);
  _changes = _controller->changed().connect([this] { refresh(); });
  rebuild();
}

// The order decides when several conditions hold at once: work in progress comes before results,
// and a known update before an error, which the available panel then shows in its own text. With
// nothing to report it falls back to latest.
AppUpdateDialog::Panel AppUpdateDialog::_panelFor(const AppUpdateController& controller) {
  if (controller.isChecking.value()) return Panel::checking;
  if (controller.isDownloading.value()) return Panel::downloading;
  const auto& info = controller.updateInfo.value();
  if (info && info->hasUpdate) return Panel::available;
  if (!controller.errorText.value().isEmpty()) return Panel::error;
  return Panel::latest;
}

void AppUpdateDialog::refresh() {
  // The lines are refilled in place only while the card on show is the download panel built for
  // this width class; the bar and label pointers are valid only then.
  if (_panelFor(*_controller) == Panel::downloading && _panel == Panel::downloading && compact() == _wasCompact) {
    updateDownloadLines();
    return;
  }
  rebuild();
}

void AppUpdateDialog::rebuild() {
  delete _card;
  _panel = _panelFor(*_controller);
  _wasCompact = compact();
  _card = new QFrame(this);
  _card->setObjectName(QStringLiteral("appUpdateCard"));
  _card->setPalette(AppTheme::palette(false));
  const int radius = _panel == Panel::available ? 26 : 20;
  _card->setStyleSheet(QStringLiteral("#appUpdateCard { background: palette(base); border-radius: %1px; }").arg(radius));
  AppUpdatePanels panels(*_controller, _wasCompact);
  switch (_panel) {
    case Panel::checking: panels.buildChecking(*_card); break;
    case Panel::downloading: {
      const AppUpdatePanels::DownloadLines lines = panels.buildDownloading(*_card);
      _progressBar = lines.bar;
      _percent = lines.percent;
      _status = lines.status;
      _bytes = lines.bytes;
      updateDownloadLines();
      break;
    }
    case Panel::available: panels.buildAvailable(*_card, *_controller->updateInfo.value()); break;
    case Panel::error: panels.buildError(*_card); break;
    case Panel::latest: panels.buildLatest(*_card); break;
  }
  // A child added to a parent that is already visible stays hidden until it is shown.
  _card->show();
  layOutCard();
}

void AppUpdateDialog::updateDownloadLines() {
  const double progress = std::clamp(_controller->progress.value(), 0.0, 1.0);
  // Thousandths for the bar, whole percents for the label: 0.4237 gives 424 and 42%.
  _progressBar->setValue(static_cast<int>(std::lround(progress * 1000)));
  _percent->setText(QStringLiteral("%1%").arg(std::lround(progress * 100)));
  _status->setText(_controller->statusText.value());
  _bytes->setText(AppUpdatePanels::byteLine(*_controller));
}

int AppUpdateDialog::preferredWidth() const {
  switch (_panel) {
    case Panel::checking: return 420;
    case Panel::downloading: return 520;
    case Panel::available: return 480;
    case Panel::error: return 430;
    case Panel::latest: return 320;
  }
  return 420;
}

void AppUpdateDialog::layOutCard() {
  if (!_card) return;
  // In a window 1000 wide the 480 wide available panel sits at x = 260; in one 400 wide it shrinks
  // to 376, leaving 12 on each side. The width never goes below 280.
  const int cardWidth = std::min(preferredWidth(), std::max(280, width() - 2 * kScrimMargin));
  int cardHeight = _card->heightForWidth(cardWidth);
  if (cardHeight < 0) cardHeight = _card->sizeHint().height();
  if (compact()) cardHeight = std::min(cardHeight, std::max(240, height() - 2 * kScrimMargin));
  _card->setGeometry((width() - cardWidth) / 2, std::max(kScrimMargin, (height() - cardHeight) / 2), cardWidth,
                     cardHeight);
}

void AppUpdateDialog::resizeEvent(QResizeEvent*) {
  if (compact() != _wasCompact) {
    rebuild();
    return;
  }
  layOutCard();
}

void AppUpdateDialog::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), kScrim);
}

void AppUpdateDialog::keyPressEvent(QKeyEvent* event) {
  // Escape puts the dialog away like its close button, which a forced
  // update and a running download do not offer.
  if (event->key() == Qt::Key_Escape) _controller->dismissUpdateDialog();
  // Accepted whatever the key, so that it does not travel on to the parent.
  event->accept();
}

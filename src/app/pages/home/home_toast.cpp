/*
 * Shows a short message card in the root navigator's overlay and takes it away after a delay. A
 * static slot holds the current toast: show() removes the one in it, inserts the new one and
 * starts its timer. The card is measured from the message at each paint, so it needs no layout.
 */
#include "pages/home/home_toast.h"

#include <QDebug>
#include <QPainter>
#include <QTimer>

#include "pages/home/home_icon.h"
#include "base/app_navigator.h"
#include "toolkit/ui/overlay_host.h"

namespace {

constexpr int kMaxWidth = 200;
constexpr int kPadding = 16;
constexpr int kIcon = 30;
constexpr double kAlignment = -0.15;

// QPointer turns null when the toast is destroyed by other means, so current() does not return a
// dangling pointer.
QPointer<HomeToast>& currentSlot() {
  static QPointer<HomeToast> slot;
  return slot;
}

QFont messageFont(const QWidget& widget) {
  QFont font = widget.font();
  font.setPixelSize(14);
  return font;
}

}  // namespace

HomeToast::HomeToast(char32_t glyph, QString message) : _glyph(glyph), _message(std::move(message)) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

HomeToast* HomeToast::current() { return currentSlot(); }

void HomeToast::show(char32_t glyph, const QString& message) {
  auto& slot = currentSlot();
  if (slot) {
    if (auto* host = tk::OverlayHost::of(slot)) host->remove(slot);
    slot = nullptr;
  }
  auto* navigator = AppNavigator::_navigatorFor();
  auto* host = navigator ? tk::OverlayHost::of(navigator) : nullptr;
  if (!host) {
    qDebug().noquote() << QStringLiteral("学习页提示未显示：根导航器 Overlay 不可用，message=") + message;
    return;
  }
  auto* toast = new HomeToast(glyph, message);
  slot = toast;
  host->insert(toast);
  // A newer toast has its own timer; this one then finds itself replaced.
  QTimer::singleShot(durationMillis, toast, [toast] {
    if (currentSlot() != toast) return;
    currentSlot() = nullptr;
    if (auto* owner = tk::OverlayHost::of(toast)) owner->remove(toast);
  });
}

QRect HomeToast::cardRect() const {
  const QFontMetrics metrics(messageFont(*this));
  // Wraps the text at 200 - 2 * 16 = 168 pixels; the height of 1000 is just room to measure in.
  const QRect text = metrics.boundingRect(QRect(0, 0, kMaxWidth - 2 * kPadding, 1000),
                                          Qt::AlignCenter | Qt::TextWordWrap, _message);
  const int w = std::max(text.width(), kIcon) + 2 * kPadding;
  const int h = kIcon + 8 + text.height() + 2 * kPadding;
  // The negative alignment lifts the card above the centre: with a height of 600 and a card of
  // 100, 250 * 0.85 = 212.5 gives 212 instead of 250.
  const int centreY = int((height() - h) / 2.0 * (1 + kAlignment));
  return {(width() - w) / 2, centreY, w, h};
}

void HomeToast::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRect card = cardRect();
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(0, 0, 0, 190));
  painter.drawRoundedRect(card, 12, 12);
  HomeIcon::paint(painter, QRectF(card.center().x() - kIcon / 2.0, card.top() + kPadding, kIcon, kIcon), _glyph,
                  Qt::white);
  painter.setPen(Qt::white);
  painter.setFont(messageFont(*this));
  painter.drawText(card.adjusted(kPadding, kPadding + kIcon + 8, -kPadding, -kPadding),
                   Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, _message);
}

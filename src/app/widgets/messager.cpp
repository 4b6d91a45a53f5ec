/*
 * Puts a coloured notice bar on the overlay host and takes it away after a time that depends on
 * its kind. show creates the widget, starts the slide animation and sets the removal timer;
 * paintEvent then draws the bar wherever barRect places it for the current _slide.
 */
#include "widgets/messager.h"

#include "base/app_navigator.h"
#include "toolkit/ui/overlay_host.h"

#include <QDebug>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVariantAnimation>

namespace {

constexpr int kBarHeight = 48;
constexpr int kMargin = 12;
constexpr int kSlideMillis = 180;

QColor colorOf(Messager::Kind kind) {
  switch (kind) {
    case Messager::Kind::success: return QColor(0x2E, 0x9D, 0x5B);
    case Messager::Kind::warning: return QColor(0xF0, 0x8C, 0x1A);
    case Messager::Kind::error: return QColor(0xD9, 0x3A, 0x3A);
  }
  return Qt::black;
}

}  // namespace

Messager::Messager(Kind kind, QString text) : _kind(kind), _text(std::move(text)) {
  // Clicks pass through to the screen underneath, so a notice doesn't block it.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setObjectName(QStringLiteral("Messager"));
}

// Registers show as the presenter during static initialisation, with no explicit call needed. The
// comma expression only supplies a value for the bool.
const bool Messager::_presenting = (setPresenter(&Messager::show), true);

std::chrono::milliseconds Messager::durationOf(Kind kind) {
  return kind == Kind::success ? std::chrono::milliseconds(2000) : std::chrono::milliseconds(4000);
}

void Messager::show(Kind kind, const QString& text) {
  auto* navigator = AppNavigator::_navigatorFor();
  auto* host = navigator ? tk::OverlayHost::of(navigator) : nullptr;
  // Without a host the text goes to the debug log only.
  if (!host) {
    qDebug().noquote() << QStringLiteral("提示未显示：通知层不可用，message=") + text;
    return;
  }
  auto* notice = new Messager(kind, text);
  host->insert(notice);
  auto* slide = new QVariantAnimation(notice);
  slide->setStartValue(0.0);
  slide->setEndValue(1.0);
  slide->setDuration(kSlideMillis);
  slide->setEasingCurve(QEasingCurve::OutCubic);
  // With the notice as context, the callback can't run after it is destroyed.
  QObject::connect(slide, &QVariantAnimation::valueChanged, notice, [notice](const QVariant& value) {
    notice->_slide = value.toReal();
    notice->update();
  });
  slide->start(QAbstractAnimation::DeleteWhenStopped);
  // The time counts from now, so it includes the slide-in. The notice is the context here too: if
  // it is destroyed earlier, the removal is dropped. The host is looked up again instead of
  // keeping a pointer that could have become stale.
  QTimer::singleShot(durationOf(kind), notice, [notice] {
    if (auto* owner = tk::OverlayHost::of(notice)) owner->remove(notice);
  });
}

QRect Messager::barRect() const {
  // At _slide 0 the top is 12 - 72 = -60, so the 48 pixel bar ends 12 pixels above the edge; at
  // 0.5 it is -24, and at 1 it rests at 12.
  const int top = kMargin - static_cast<int>((1.0 - _slide) * (kBarHeight + kMargin * 2));
  return QRect(kMargin, top, width() - kMargin * 2, kBarHeight);
}

void Messager::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRect bar = barRect();
  QPainterPath shape;
  shape.addRoundedRect(bar, 10, 10);
  // The shadow is the same shape 3 pixels lower, painted first so that the bar covers all but its
  // lower rim.
  painter.fillPath(shape.translated(0, 3), QColor(0, 0, 0, 40));
  painter.fillPath(shape, colorOf(_kind));
  QFont font = painter.font();
  font.setPixelSize(15);
  painter.setFont(font);
  painter.setPen(Qt::white);
  // The 32 pixels taken off for eliding match the 16 pixel inset on both sides.
  painter.drawText(bar.adjusted(16, 0, -16, 0), Qt::AlignCenter | Qt::TextSingleLine,
                   painter.fontMetrics().elidedText(_text, Qt::ElideRight, bar.width() - 32));
}

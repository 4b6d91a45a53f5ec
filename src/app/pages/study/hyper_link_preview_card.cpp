/*
 * Shows an HTML preview in a card beside an anchor, on a transparent child that covers the whole
 * window so that it also receives taps outside the card. The constructor places the card, fills
 * the text browser and shows everything. Input then takes three paths: links arrive through
 * anchorClicked, taps on content through the event filter on the browser's viewport, and taps
 * beside the card through mouseReleaseEvent. The last two close the card before calling their
 * handler; a chosen link leaves it open.
 */
#include "pages/study/hyper_link_preview_card.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QTextBlock>
#include <QTextBrowser>

#include <algorithm>

namespace {
constexpr double cornerRadius = 8;
}  // namespace

int HyperLinkPreviewCard::contentWidth() {
  // This is 400 - 32 = 368 less the style's scroll bar, which is set aside even when none is
  // shown.
  return int(cardSize.width()) - 2 * bodyMargin - QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent);
}

QString HyperLinkPreviewCard::contentIndexStyle(int contentIndex) {
  // The rich-text reader keeps this property as the paragraph's user state.
  return QStringLiteral("-qt-user-state:%1;").arg(contentIndex);
}

QRectF HyperLinkPreviewCard::placeCard(QRectF anchor, QRectF area, bool* below) {
  const double gap = arrowSize.height();
  // With the area starting at 0, an anchor top of 400 leaves the card's top at 85, so it goes
  // above; an anchor top of 200 would give -115, so it goes below. The room below isn't checked.
  const bool roomAbove = anchor.top() - gap - cardSize.height() >= area.top() + screenMargin;
  const double top = roomAbove ? anchor.top() - gap - cardSize.height() : anchor.bottom() + gap;
  const double left =
      std::clamp(anchor.center().x() - cardSize.width() / 2, area.left() + screenMargin,
                 std::max(area.left() + screenMargin, area.right() - screenMargin - cardSize.width()));
  if (below) *below = !roomAbove;
  return QRectF(QPointF(left, top), cardSize);
}

HyperLinkPreviewCard::HyperLinkPreviewCard(QWidget* window, QRectF anchorGlobal, QString bodyHtml, Handlers handlers)
    : QWidget(window), _handlers(std::move(handlers)) {
  setAttribute(Qt::WA_DeleteOnClose);
  // Must come before mapFromGlobal and rect() below, which depend on this geometry.
  setGeometry(window->rect());
  _anchor = QRectF(mapFromGlobal(anchorGlobal.topLeft()), anchorGlobal.size());
  _card = placeCard(_anchor, rect(), &_below);
  _body = new QTextBrowser(this);
  _body->setObjectName(QStringLiteral("hyperLinkPreviewBody"));
  _body->setFrameShape(QFrame::NoFrame);
  // The browser must not navigate by itself; anchorClicked is still emitted and handled below.
  _body->setOpenLinks(false);
  _body->setStyleSheet(QStringLiteral("QTextBrowser { background: white; color: black; }"));
  _body->document()->setDocumentMargin(0);
  _body->setHtml(bodyHtml);
  _body->setGeometry(_card.toAlignedRect().adjusted(bodyMargin, bodyMargin, -bodyMargin, -bodyMargin));
  // Mouse events of a scroll area go to its viewport, so a filter on the browser itself would miss
  // them.
  _body->viewport()->installEventFilter(this);
  connect(_body, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
    if (url.scheme() == QLatin1String("card") && _handlers.cardChosen) _handlers.cardChosen(url.path());
  });
  show();
  raise();
}

void HyperLinkPreviewCard::paintEvent(QPaintEvent*) {
  QPainter canvas(this);
  canvas.setRenderHint(QPainter::Antialiasing);
  // A soft shadow under the card.
  for (int spread = 12; spread > 0; spread -= 3)
    canvas.fillPath([&] {
      QPainterPath shadow;
      shadow.addRoundedRect(_card.adjusted(-spread / 4.0, -spread / 4.0 + 2, spread / 4.0, spread / 4.0 + 2),
                            cornerRadius + spread / 4.0, cornerRadius + spread / 4.0);
      return shadow;
    }(), QColor(0, 0, 0, 8));
  QPainterPath card;
  card.addRoundedRect(_card, cornerRadius, cornerRadius);
  // The arrow points at the anchor's centre but stays clear of the rounded corners when the card
  // was pushed sideways.
  const double x = std::clamp(_anchor.center().x(), _card.left() + cornerRadius + arrowSize.width() / 2,
                              _card.right() - cornerRadius - arrowSize.width() / 2);
  const double edge = _below ? _card.top() : _card.bottom();
  const double tip = _below ? edge - arrowSize.height() : edge + arrowSize.height();
  QPainterPath arrow;
  arrow.moveTo(x - arrowSize.width() / 2, edge);
  arrow.lineTo(x, tip);
  arrow.lineTo(x + arrowSize.width() / 2, edge);
  arrow.closeSubpath();
  canvas.fillPath(card.united(arrow), Qt::white);
}

void HyperLinkPreviewCard::mouseReleaseEvent(QMouseEvent* event) {
  if (_card.contains(event->position())) return;
  const QPointF global = event->globalPosition();
  // Copied first, because close() on a WA_DeleteOnClose widget starts its deletion and the handler
  // must not depend on the member after that.
  const auto tapped = _handlers.backdropTapped;
  close();
  if (tapped) tapped(global);
}

std::optional<int> HyperLinkPreviewCard::_contentAt(QPoint viewportPoint) const {
  // Links are left to anchorClicked, so one tap can't trigger both handlers.
  if (!_body->anchorAt(viewportPoint).isEmpty()) return std::nullopt;
  const int index = _body->cursorForPosition(viewportPoint).block().userState();
  // A block without a user state reports -1, which becomes no content.
  return index >= 0 ? std::optional(index) : std::nullopt;
}

bool HyperLinkPreviewCard::eventFilter(QObject* watched, QEvent* event) {
  if (watched != _body->viewport()) return QWidget::eventFilter(watched, event);
  // The pointer is read only once the type is known to be a press or a release.
  const auto* mouse = static_cast<QMouseEvent*>(event);
  if (event->type() == QEvent::MouseButtonPress) _bodyPress = mouse->position().toPoint();
  // Returning false lets the browser handle the event too, which text selection and links need.
  if (event->type() != QEvent::MouseButtonRelease) return false;
  const QPoint at = mouse->position().toPoint();
  // A drag selects text or scrolls; only a tap picks the content.
  if ((at - _bodyPress).manhattanLength() >= QApplication::startDragDistance()) return false;
  const auto index = _contentAt(at);
  if (!index) return false;
  const auto chosen = _handlers.contentChosen;
  close();
  if (chosen) chosen(*index);
  return true;
}

/*
 * Decides how a support channel is presented and draws it as a clickable, focusable tile.
 * SupportChannelMeta filters channels and maps their type to icons and a title, which the tile's
 * constructor turns into a badge, texts and a trailing icon. The tile does not know what a channel
 * does: mouse and keyboard both run the callback it was given. Its background is painted by hand
 * because it depends on the highlight and the dark theme.
 */
#include "pages/support_contact/support_channel_tile.h"

#include "pages/home/home_design.h"
#include "pages/home/home_icon.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace {

constexpr char32_t kAgent = 0xe311 /* headset_mic */, kMail = 0xe158, kLink = 0xe157, kOpen = 0xe89e,
                   kCopy = 0xe14d;
constexpr QRgb kBlue = 0xFF238FF2;

}  // namespace

// Drops channels whose value is blank after trimming, and the two QR types. Types not known here
// stay listed and get the general link look from of().
bool SupportChannelMeta::isListed(const SupportChannel& channel) {
  return !channel.value.trimmed().isEmpty() && channel.type != QStringLiteral("wecom_contact_qr") &&
         channel.type != QStringLiteral("wecom_group_qr");
}

// The wechat_kf_url title is fixed and ignores the channel's label. The other kinds use the
// trimmed label, so a label of spaces counts as empty and gets the fallback title. The trailing
// icon hints at the action: copy for e-mail, open for the rest.
SupportChannelMeta SupportChannelMeta::of(const SupportChannel& channel) {
  const QString label = channel.label.trimmed();
  if (channel.type == QStringLiteral("wechat_kf_url")) return {kAgent, kOpen, QStringLiteral("微信联系")};
  if (channel.type == QStringLiteral("email")) return {kMail, kCopy, label.isEmpty() ? QStringLiteral("联系邮箱") : label};
  return {kLink, kOpen, label.isEmpty() ? QStringLiteral("客服入口") : label};
}

SupportChannelTile::SupportChannelTile(const SupportChannel& channel, bool highlighted, std::function<void()> onTap,
                                       QWidget* parent)
    : QWidget(parent), _onTap(std::move(onTap)), _highlighted(highlighted) {
  const SupportChannelMeta meta = SupportChannelMeta::of(channel);
  setObjectName(QStringLiteral("supportChannelTile"));
  setCursor(Qt::PointingHandCursor);
  // Strong focus lets the tile be reached by Tab as well as by click; without it keyPressEvent()
  // would get no keys.
  setFocusPolicy(Qt::StrongFocus);
  setAccessibleName(meta.title);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(14, 12, 14, 12);
  row->setSpacing(12);
  auto* badge = new QLabel;
  badge->setFixedSize(40, 40);
  badge->setAlignment(Qt::AlignCenter);
  badge->setPixmap(HomeIcon::icon(meta.leadingIcon, 22, QColor::fromRgba(kBlue)).pixmap(22, 22));
  // HexArgb keeps the alpha in the style sheet colour: alpha 40 is 0x28, giving #28238ff2, a faint
  // blue. Plain name() would drop it and paint the square solid.
  badge->setStyleSheet(QStringLiteral("background: %1; border-radius: 10px;").arg(QColor(35, 143, 242, 40).name(QColor::HexArgb)));
  row->addWidget(badge);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  auto* title = new QLabel(meta.title);
  title->setObjectName(QStringLiteral("supportChannelTitle"));
  title->setStyleSheet(QStringLiteral("font-size: 15px; font-weight: 600;"));
  texts->addWidget(title);
  // Only e-mail shows its value as text, because the address is useful to read; links show just
  // their title.
  if (channel.type == QStringLiteral("email")) {
    auto* address = new QLabel(channel.value.trimmed());
    address->setObjectName(QStringLiteral("supportChannelAddress"));
    address->setWordWrap(true);
    address->setMaximumHeight(address->fontMetrics().lineSpacing() * 2 + 2);
    address->setForegroundRole(QPalette::PlaceholderText);
    address->setStyleSheet(QStringLiteral("font-size: 13px;"));
    texts->addWidget(address);
  }
  row->addLayout(texts, 1);
  auto* trailing = new QLabel;
  trailing->setPixmap(HomeIcon::icon(meta.trailingIcon, 18, QColor(0x8A, 0x94, 0xA6)).pixmap(18, 18));
  row->addWidget(trailing);
}

void SupportChannelTile::mouseReleaseEvent(QMouseEvent* event) {
  // Acts on release and only inside the tile, so dragging off before letting go cancels the click.
  // An empty callback is skipped.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap) _onTap();
}

void SupportChannelTile::keyPressEvent(QKeyEvent* event) {
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Space) && _onTap) {
    _onTap();
    return;
  }
  // Keys not used here go to the base class, which leaves them for the parent to handle.
  QWidget::keyPressEvent(event);
}

void SupportChannelTile::paintEvent(QPaintEvent*) {
  const bool dark = HomeDesign::isDark(*this);
  // Four grounds: highlighted or not, each in a dark and a light shade. Reading the theme on each
  // paint means a repaint is enough to follow a theme change.
  const QColor ground = _highlighted ? (dark ? QColor(0x1B, 0x2E, 0x4A) : QColor(0xE6, 0xF2, 0xFE))
                                     : (dark ? QColor(0x1E, 0x27, 0x36) : QColor(0xF3, 0xF5, 0xF8));
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(ground);
  painter.drawRoundedRect(rect(), 14, 14);
}

/*
 * Builds the widgets the import dialogs have in common. The title row makes its leading icon
 * through iconLabel, gives the title the spare width and ties its close button to the caller's
 * callback. Both methods parent their widgets at once, but the row layout is returned without an
 * owner, so the caller must add it to a layout of the card.
 */
#include "pages/import/import_dialog_parts.h"

#include "pages/widgets/icon_glyph.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

namespace {

constexpr int kTitleIconPixels = 22;
constexpr char32_t kCloseIcon = 0xe5cd;

}  // namespace

QLabel* ImportDialogParts::iconLabel(char32_t icon, const QColor& color, int pixelSize, QWidget* parent) {
  auto* label = new QLabel(IconGlyph::text(icon), parent);
  label->setFont(IconGlyph::font(pixelSize));
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, color);
  label->setPalette(palette);
  // Inside buttons a label would take the button's text colour instead.
  label->setForegroundRole(QPalette::WindowText);
  return label;
}

QHBoxLayout* ImportDialogParts::titleRow(QWidget* card, char32_t icon, const QColor& iconColor, const QString& title,
                                         std::function<void()> onClose) {
  auto* row = new QHBoxLayout;
  // Icon 0 means no icon: the title then starts the row and iconColor is not used.
  if (icon) row->addWidget(iconLabel(icon, iconColor, kTitleIconPixels, card));
  auto* heading = new QLabel(title, card);
  heading->setObjectName(QStringLiteral("dialogTitle"));
  QFont headingFont = heading->font();
  headingFont.setPixelSize(18);
  headingFont.setBold(true);
  heading->setFont(headingFont);
  row->addWidget(heading, 1);
  auto* close = new QToolButton(card);
  close->setObjectName(QStringLiteral("closeButton"));
  close->setFont(IconGlyph::font(kTitleIconPixels));
  close->setText(IconGlyph::text(kCloseIcon));
  close->setToolTip(QStringLiteral("取消"));
  close->setAutoRaise(true);
  // With the card as context the connection ends when the card is destroyed, so onClose may
  // capture the dialog that owns the card.
  QObject::connect(close, &QToolButton::clicked, card, std::move(onClose));
  row->addWidget(close);
  return row;
}

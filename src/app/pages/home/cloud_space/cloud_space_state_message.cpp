/*
 * Builds the block shown in place of a list, for loading, failure or emptiness, as a single
 * centred column. The colour serves the icon, the title and, at alpha 22, the ground, so one
 * argument sets the mood of the whole block.
 */
#include "pages/home/cloud_space/cloud_space_state_message.h"

#include "pages/home/cloud_space/cloud_space_tint.h"
#include "pages/home/home_icon.h"
#include "pages/study/pdf_export_spinner.h"

#include <QLabel>
#include <QVBoxLayout>

CloudSpaceStateMessage::CloudSpaceStateMessage(char32_t icon, const QString& title, const QString& description,
                                               QColor colour, bool busy, QWidget* parent)
    : QFrame(parent) {
  setObjectName(QStringLiteral("cloudSpaceStateMessage"));
  // The selector by object name keeps the ground and the rounding off the child labels; a bare
  // rule would reach them as well.
  setStyleSheet(QStringLiteral("#cloudSpaceStateMessage { background: %1; border-radius: 16px; }")
                    .arg(cloudSpaceTint(colour, 22)));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(20, 26, 20, 26);
  column->setSpacing(8);
  // The icon is ignored while busy, so callers may then pass 0.
  if (busy) {
    column->addWidget(new PdfExportSpinner(this, 30), 0, Qt::AlignHCenter);
  } else {
    auto* badge = new QLabel;
    badge->setPixmap(HomeIcon::icon(icon, 36, colour).pixmap(36, 36));
    column->addWidget(badge, 0, Qt::AlignHCenter);
  }
  auto* heading = new QLabel(title);
  heading->setObjectName(QStringLiteral("cloudSpaceStateTitle"));
  heading->setStyleSheet(QStringLiteral("color: %1; font-size: 16px; font-weight: 700; background: transparent;")
                             .arg(colour.name()));
  column->addWidget(heading, 0, Qt::AlignHCenter);
  auto* text = new QLabel(description);
  text->setObjectName(QStringLiteral("cloudSpaceStateDescription"));
  text->setWordWrap(true);
  text->setAlignment(Qt::AlignCenter);
  text->setForegroundRole(QPalette::PlaceholderText);
  text->setStyleSheet(QStringLiteral("font-size: 13px; background: transparent;"));
  column->addWidget(text);
}

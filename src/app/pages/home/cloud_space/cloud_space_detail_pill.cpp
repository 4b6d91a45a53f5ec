/*
 * Styles a label as a pill: the text in the full colour, the ground in the same colour at alpha 30
 * of 255.
 */
#include "pages/home/cloud_space/cloud_space_detail_pill.h"

#include "pages/home/cloud_space/cloud_space_tint.h"
CloudSpaceDetailPill::CloudSpaceDetailPill(const QString& text, QColor colour, QWidget* parent) : QLabel(text, parent) {
  setObjectName(QStringLiteral("cloudSpaceDetailPill"));
  setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 9px; padding: 2px 8px; font-size: 12px;")
                    .arg(colour.name(), cloudSpaceTint(colour, 30)));
}

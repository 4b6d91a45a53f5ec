/*
 * Gives a widget a black drop shadow that it owns, replacing any graphics effect it had before.
 */
#include "pages/study/study_detail_shadow.h"

#include <QGraphicsDropShadowEffect>
#include <QWidget>

void applyStudyDetailShadow(QWidget& widget, double blurRadius, double offsetY, int alpha) {
  auto* shadow = new QGraphicsDropShadowEffect(&widget);
  shadow->setBlurRadius(blurRadius);
  shadow->setOffset(0, offsetY);
  shadow->setColor(QColor(0, 0, 0, alpha));
  widget.setGraphicsEffect(shadow);
}

#pragma once

class QWidget;

// The soft shadow under the workspace's floating cards and menus.
void applyStudyDetailShadow(QWidget& widget, double blurRadius, double offsetY, int alpha);

#pragma once

#include <QWidget>

// The place of a home tab whose screen comes with a later part of the
// application: its title, a short notice on the tab's page, and what of the
// tab already works (may be null) above the notice.
class HomeTabPlaceholder : public QWidget {
 public:
  HomeTabPlaceholder(int tabIndex, const QString& title, const QString& notice, QWidget* working = nullptr,
                     QWidget* parent = nullptr);
};

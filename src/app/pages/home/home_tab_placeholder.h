#pragma once

#include <QWidget>

// The place of a home tab whose screen comes with a later part of the
// application: its title and a short notice on the tab's page.
class HomeTabPlaceholder : public QWidget {
 public:
  HomeTabPlaceholder(int tabIndex, const QString& title, const QString& notice, QWidget* parent = nullptr);
};

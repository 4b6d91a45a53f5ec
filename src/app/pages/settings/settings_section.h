#pragma once

#include <QWidget>

#include <vector>

// A titled group of the main settings panel: a full-width band with the
// icon and the title, then one surface card with the rows.
class SettingsSection : public QWidget {
 public:
  SettingsSection(const QString& title, char32_t icon, bool narrow, const std::vector<QWidget*>& rows,
                  QWidget* parent = nullptr);
};

// The band above a section's card.
class SettingsSectionHeader : public QWidget {
 public:
  SettingsSectionHeader(const QString& title, char32_t icon, bool narrow, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

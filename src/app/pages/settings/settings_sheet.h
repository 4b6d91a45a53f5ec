#pragma once

#include <QCoroTask>
#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

// One choice of a settings sheet.
struct SettingsSheetOption {
  QString key;
  QString title;
  QString subtitle;
  bool selected = false;
  // A picture before the title, or null.
  QWidget* picture = nullptr;
};

// A modal sheet at the window's bottom with one row per option, the chosen
// one marked with a green check; tapping a row closes it with the row's
// key, tapping outside it closes it with none.
QCoro::Task<std::optional<QString>> showSettingsSheetAsync(QString title, std::vector<SettingsSheetOption> options);

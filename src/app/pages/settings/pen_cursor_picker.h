#pragma once

#include <QCoroTask>

#include <memory>

class QWidget;
class SettingsController;

// The sheet of pen cursors; the chosen style is stored, also when it is the
// current one. A failed save is logged and told to the user while context
// is still shown.
QCoro::Task<> showPenCursorPickerAsync(QWidget* context, std::shared_ptr<SettingsController> controller);

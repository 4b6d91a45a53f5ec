#pragma once

#include <QCoroTask>

class QWidget;

// Loads the support contacts and, when the asking page is still there,
// shows them; completes once the dialog has closed.
QCoro::Task<> showSupportContactDialogAsync(QWidget* context);

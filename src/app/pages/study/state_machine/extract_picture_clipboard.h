#pragma once

#include <QByteArray>
#include <QCoroTask>

namespace extract_picture_clipboard {

// The JPEG of an extract on the system clipboard and, as a picture copied
// inside the app, on the app's own: a later paste inserts it as a picture.
QCoro::Task<void> copyAsync(QByteArray jpeg);

}  // namespace extract_picture_clipboard

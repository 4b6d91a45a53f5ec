#pragma once

#include <QCoroTask>
#include <QString>

#include <optional>

// The system's dialog for one existing file, opened without blocking the
// event loop; none when the user chose nothing.
QCoro::Task<std::optional<QString>> pickOneFileAsync(QString title, QString nameFilter);

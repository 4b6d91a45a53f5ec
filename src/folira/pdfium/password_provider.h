#pragma once

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>

// Answers a password, or none when no (further) password is available.
// Asked only after PDFium refused a document for its password.
using PasswordProvider = std::function<QCoro::Task<std::optional<QString>>()>;

// Answers `password` on its first call and none on every later call; it
// keeps no copy once the password was handed out.
PasswordProvider createSimplePasswordProvider(QString password);

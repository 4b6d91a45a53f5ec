#pragma once

#include <QString>

#include <exception>

// The end every sync diagnostic line shares: its extra details when there
// are any, then a failure's type and message.
QString withSyncLogTail(QString line, const QString& extra, std::exception_ptr error);

#pragma once

#include <QSslConfiguration>
#include <QString>

// The trust settings of every connection to the server: the system's
// authorities, plus the configured extra CA (PEM) when there is one.
QSslConfiguration serverSslConfiguration(const QString& extraCaFile);

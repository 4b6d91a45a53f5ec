#pragma once

#include <QString>

// A size for the cloud space dialogs: "B" below 1024, then "KB", "MB" and
// "GB" with one decimal, with K = 1024.
QString formatCloudSpaceBytes(qint64 bytes);

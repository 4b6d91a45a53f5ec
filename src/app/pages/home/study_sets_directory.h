#pragma once

#include <QString>

#include <functional>

class QObject;

// Hands the folder of all study-set folders to apply once it is known,
// unless context is gone by then.
void whenStudySetsDirectoryKnown(QObject* context, std::function<void(const QString&)> apply);

#pragma once

#include "database/models/text_or_picture_info.h"

#include <QByteArray>
#include <QCoroTask>

#include <optional>

// Stores the object; for a picture whose file is gone, with the kept bytes
// written back first and removed again when the store refuses the object.
// An existing file is never touched.
QCoro::Task<bool> addRestoredPictureObjectAsync(TextOrPictureInfo object, std::optional<QByteArray> pictureBytes);

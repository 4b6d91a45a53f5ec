#pragma once

#include <QString>

// The kind of the running device.
enum class EDeviceType { phone, tablet, pc };

// "phone", "tablet" or "pc": the form reported to the server and in events.
QString deviceTypeName(EDeviceType type);

#pragma once

#include "controllers/mind_map_controller.h"

#include <QCoroTask>

#include <functional>

// Runs the call on the mind-map controller registered now; false while
// none is.
QCoro::Task<bool> onRegisteredMindMap(std::function<QCoro::Task<bool>(MindMapController&)> call);

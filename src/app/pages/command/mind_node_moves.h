#pragma once

#include "controllers/mind_map_controller.h"

#include <QCoroTask>
#include <QString>

#include <memory>

// The node the controller holds under the id, or null.
std::shared_ptr<MindNode> loadedMindNode(const MindMapController& controller, const QString& nodeId);
// Makes the node a root tree where it is drawn now, keeping its sort index.
QCoro::Task<bool> detachInPlaceAsync(MindMapController& controller, std::shared_ptr<MindNode> node);
// Puts the node under the parent with that sort index.
QCoro::Task<bool> moveUnderAsync(MindMapController& controller, std::shared_ptr<MindNode> parent,
                                 std::shared_ptr<MindNode> node, qint64 sortIndex);

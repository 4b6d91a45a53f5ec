#pragma once

#include "toolkit/rx/rx.h"

#include <QCoroTask>

// The mind maps of the open study set. Raising nodeRevision by one repaints
// the nodes, the card canvases they show included.
class MindMapController {
 public:
  virtual ~MindMapController() = default;

  virtual tk::Rx<qint64>& nodeRevision() = 0;

  // Drops what is loaded and reads the open scopes again.
  virtual QCoro::Task<void> reloadAsync() = 0;
};

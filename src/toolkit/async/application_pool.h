#pragma once

class QThreadPool;

namespace tk {

// A thread pool that lives as long as the program, whose tasks end with the
// application: a task still running while the program's statics go would
// touch what is gone. When the application ends, every such pool drops the
// tasks that have not started and waits for those that have.
QThreadPool& newApplicationPool();

}  // namespace tk

#pragma once

class QThreadPool;

namespace tk {

// A thread pool that lives as long as the program, whose tasks end with the
// application: a task still running while the program's statics go would
// touch what is gone. When the application ends, every such pool drops the
// tasks that have not started and waits for those that have.
QThreadPool& newApplicationPool();

// Such a pool whose threads run only when no other thread wants a core.
// Qt's raster engine hands the large fills of any thread to the global pool
// and waits for them, and a new thread takes the policy of the thread that
// starts it: the global pool's threads are made to start at the normal
// policy, lest one started from an idle worker leave the frames' fills
// waiting for an idle core.
QThreadPool& newIdleApplicationPool();

}  // namespace tk

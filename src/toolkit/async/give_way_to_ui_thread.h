#pragma once

class QThreadPool;

namespace tk {

// Lowers the calling thread's niceness, once, below the UI thread's when it
// is one of the pool's workers, so that a frame is not shared with the
// pool's work when both want one core. Linux keeps a niceness per thread,
// which QThread's priorities leave alone: there the thread lowers its own.
// A thread that is not the pool's (one waiting for a task that has not
// started runs it itself) keeps its own, as it could never raise it again.
void giveWayToTheUiThread(const QThreadPool& pool);
// The same for a thread that runs only a worker's jobs (a job thread of its
// own), called on it before its first job.
void giveWayToTheUiThreadOnThisThread();

}  // namespace tk

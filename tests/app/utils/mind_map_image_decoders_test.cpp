#include "utils/mind_map_image_decoders.h"

#include <QSemaphore>
#include <QtGlobal>

#include <gtest/gtest.h>

#ifdef Q_OS_LINUX
#include <sys/resource.h>
#include <unistd.h>

namespace {

int niceness() { return getpriority(PRIO_PROCESS, gettid()); }

// A pan shares one core with a picture's decode only when the decoder gives
// way: it runs at a niceness above the UI thread's, which keeps its own.
TEST(MindMapImageDecoders, DecodeBelowTheUiThreadsPriority) {
  const int uiNiceness = niceness();
  if (uiNiceness > 0) GTEST_SKIP() << "the tests run below the usual priority already";
  QSemaphore started;
  QFuture<int> decoder = MindMapImageDecoders::run([&started] {
    started.release();
    return niceness();
  });
  started.acquire();  // on a decoder, not run by the wait below
  EXPECT_GT(decoder.result(), uiNiceness);
  EXPECT_EQ(niceness(), uiNiceness);
}

}  // namespace
#endif

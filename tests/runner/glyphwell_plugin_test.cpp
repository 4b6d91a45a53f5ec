// The recognition plug-in over its channel: the argument rules, the reply
// maps, the one recognition lock, and the zinnia backend with the installed
// Simplified Chinese model.
#include "plugin/glyphwell_plugin.h"
#include "plugin/zinnia_recognizer_backend.h"
#include "support/eventually.h"
#include "support/run_task.h"
#include "toolkit/channel/not_implemented_error.h"
#include "toolkit/channel/platform_exception.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

namespace {

using tk::test::run;

// A stroke from (x0, y0) to (x1, y1) with points every few units.
tk::ChannelValue line(double x0, double y0, double x1, double y1) {
  tk::ChannelList points;
  const int steps = 12;
  // Both ends are included, so 12 steps give 13 points; line(0, 50, 100, 52) has its middle point,
  // i = 6, at (50, 51).
  for (int i = 0; i <= steps; ++i) {
    const double t = double(i) / steps;
    points.push_back(tk::ChannelMap{{"x", x0 + (x1 - x0) * t}, {"y", y0 + (y1 - y0) * t}, {"pressure", 0.5}});
  }
  return tk::ChannelMap{{"points", std::move(points)}};
}

// The default area of 400 by 100 has room for three characters side by side, the widest row that
// these tests write.
tk::ChannelValue request(tk::ChannelList strokes, tk::ChannelValue area = tk::ChannelMap{{"width", 400.0},
                                                                                        {"height", 100.0}}) {
  return tk::ChannelMap{{"strokes", std::move(strokes)}, {"writingArea", std::move(area)}};
}

// The characters one, two and three written side by side, then ten.
tk::ChannelList one(double x) { return {line(x, 50, x + 100, 52)}; }
// Each character is 100 units wide and starts at x, so a caller sets the spacing by the x values
// it passes.
tk::ChannelList two(double x) { return {line(x + 15, 25, x + 85, 26), line(x, 80, x + 100, 81)}; }
tk::ChannelList three(double x) {
  return {line(x + 15, 12, x + 85, 13), line(x + 20, 50, x + 80, 51), line(x, 90, x + 100, 91)};
}
tk::ChannelList ten(double x) { return {line(x, 50, x + 100, 50), line(x + 50, 0, x + 50, 100)}; }

// Keeps the strokes in writing order, part after part, as one flat list; nothing in the request
// marks where a character ends, so the recogniser has to find that out itself.
tk::ChannelList concat(std::initializer_list<tk::ChannelList> parts) {
  tk::ChannelList all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// Remembers the last request and counts the recognitions inside it at once.
class ProbeBackend : public RecognizerBackend {
 public:
  // Two of the names stand for Chinese, and the one expected to be chosen is neither first in the
  // list nor the last, so a plug-in that simply took either end would be noticed.
  QStringList names{QStringLiteral("Japanese"), QStringLiteral("手写中文"), QStringLiteral("Simplified Chinese")};
  // Two results, the first with an empty candidate in the middle, to show that it is left out of
  // the reply without renumbering those after it.
  std::vector<RecognitionResult> results{{QStringLiteral("A"), QString(), QStringLiteral("a")}, {QStringLiteral("B")}};
  std::optional<RecognitionRequest> lastRequest;
  std::optional<QString> lastName;
  // Atomic because recognitions may run on other threads than the test's.
  std::atomic<int> inside{0};
  std::atomic<int> mostInside{0};
  bool fail = false;
  std::atomic<int> prepared{0};
  std::optional<QString> preparedName;

  QStringList recognizerNames() override { return names; }
  void prepare(const std::optional<QString>& name) override {
    preparedName = name;
    // Raised only after the name is stored, so a test that has seen the count change can read
    // preparedName.
    ++prepared;
  }
  std::vector<RecognitionResult> recognize(const RecognitionRequest& request,
                                           const std::optional<QString>& name) override {
    const int now = ++inside;
    mostInside = std::max(mostInside.load(), now);
    // Holds the recognition open for a while, so that a second one let in at the same time would
    // overlap and be counted.
    std::this_thread::sleep_for(std::chrono::milliseconds(15));
    lastRequest = request;
    lastName = name;
    --inside;
    // The exception has an empty text on purpose: the plug-in then has no message of its own to
    // pass on.
    if (fail) throw std::runtime_error("");
    return results;
  }
};

class GlyphwellPluginTest : public ::testing::Test {
 protected:
  // A derived fixture can hand in another backend and reuse the same channel set-up; without one
  // the tests get a fresh probe.
  explicit GlyphwellPluginTest(std::shared_ptr<RecognizerBackend> backend = std::make_shared<ProbeBackend>())
      : _backend(std::move(backend)) {
    GlyphwellPlugin::RegisterWithRegistrar(_registrar, _backend);
  }

  tk::ChannelValue call(const QString& method, const tk::ChannelValue& arguments = {}) {
    return run(_channel.invokeMethod(method, arguments));
  }
  // The code and message of the error reply.
  std::pair<QString, QString> failure(const QString& method, const tk::ChannelValue& arguments) {
    try {
      call(method, arguments);
    } catch (const tk::PlatformException& error) {
      return {error.code(), error.message().value_or(QString())};
    }
    return {};
  }
  // Valid only in tests that use the default backend. The cast is unchecked, so the zinnia fixture
  // must not call this.
  ProbeBackend& probe() { return static_cast<ProbeBackend&>(*_backend); }

  // Declared before the registrar and the channel because both are built from it, and members are
  // constructed in the order of declaration.
  tk::BinaryMessenger _messenger;
  tk::PluginRegistrar _registrar{_messenger};
  tk::MethodChannel _channel{GlyphwellPlugin::channelName, _messenger};
  std::shared_ptr<RecognizerBackend> _backend;
};

// The cases follow the order in which the rules are tested. The second one lacks strokes and has
// an empty area, yet the answer is about the strokes, so those are checked first.
TEST_F(GlyphwellPluginTest, RefusesArgumentsWithTheFirstBrokenRule) {
  const tk::ChannelValue noPoints = tk::ChannelMap{{"points", tk::ChannelList{}}};
  // Neither entry counts as a point: the first is not a map and the second has a NaN coordinate.
  const tk::ChannelValue badPoint = tk::ChannelMap{
      {"points", tk::ChannelList{7, tk::ChannelMap{{"x", std::nan("")}, {"y", 1.0}}}}};
  const struct {
    tk::ChannelValue arguments;
    const char* message;
  } cases[] = {
      {tk::ChannelList{}, "arguments must be a map"},
      {tk::ChannelMap{{"writingArea", tk::ChannelMap{}}}, "strokes must not be empty"},
      {tk::ChannelMap{{"strokes", tk::ChannelList{}}}, "strokes must not be empty"},
      {tk::ChannelMap{{"strokes", tk::ChannelList{line(0, 0, 1, 1)}}}, "writingArea is required"},
      {request({noPoints, "x", badPoint, tk::ChannelMap{}}), "strokes contain no valid points"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(failure("recognize", c.arguments), std::pair(QStringLiteral("invalid_input"), QString(c.message)))
        << c.message;
  }
  // None of the refused requests may have reached the backend.
  EXPECT_FALSE(probe().lastRequest);
}

TEST_F(GlyphwellPluginTest, ReadsNumbersOfEveryKindClampsPressureAndRaisesTheArea) {
  // Four points go in and three come out. The one with an infinite y is dropped, while the one
  // without an x is kept with x 0, so a missing coordinate is treated differently from one that is
  // not finite.
  const tk::ChannelValue points = tk::ChannelMap{
      {"points", tk::ChannelList{tk::ChannelMap{{"x", 12}, {"y", qint64(5)}, {"pressure", 1.7}},
                                 tk::ChannelMap{{"x", 1.5}, {"y", 2.5}, {"pressure", 0}},
                                 tk::ChannelMap{{"x", 3.0}, {"y", std::numeric_limits<double>::infinity()}},
                                 tk::ChannelMap{{"y", 4.0}, {"pressure", "high"}}}}};
  // A width of 0 and a height of -5 both become 1 rather than being refused.
  call("recognize", request({points}, tk::ChannelMap{{"width", 0}, {"height", -5.0}}));
  ASSERT_TRUE(probe().lastRequest);
  const RecognitionRequest& sent = *probe().lastRequest;
  EXPECT_EQ(sent.width, 1);
  EXPECT_EQ(sent.height, 1);
  ASSERT_EQ(sent.strokes.size(), 1u);
  ASSERT_EQ(sent.strokes[0].size(), 3u);
  EXPECT_EQ(sent.strokes[0][0].x, 12.0f);
  EXPECT_EQ(sent.strokes[0][0].y, 5.0f);
  EXPECT_EQ(sent.strokes[0][0].pressure, 1.0f);
  // Pressure 0 is raised to 0.01, just as 1.7 above is lowered to 1.
  EXPECT_EQ(sent.strokes[0][1].pressure, 0.01f);
  EXPECT_EQ(sent.strokes[0][2].x, 0.0f);
  // This is the fourth point sent, now at index 2; its pressure is a text, so the default of 0.8
  // applies.
  EXPECT_EQ(sent.strokes[0][2].pressure, 0.8f);
}

TEST_F(GlyphwellPluginTest, AnswersWithTheFirstCandidatesJoinedAndEveryNonEmptyCandidateListed) {
  const tk::ChannelValue reply = call("recognize", request(one(0)));
  EXPECT_EQ(probe().lastName, QStringLiteral("手写中文"));
  // The empty candidate is gone but "a" keeps rank 2, its place in the backend's list. The count
  // of 3 covers both results, and the text joins the rank 0 candidates "A" and "B".
  const tk::ChannelValue expected = tk::ChannelMap{
      {"status", "completed"},
      {"recognizer", "InkRecognizerContainer"},
      {"selectedLanguageTag", "(API unavailable; matched by name)"},
      {"selectedRecognizer", "手写中文"},
      {"chineseRecognizerSelected", true},
      {"candidateCount", 3},
      {"candidates",
       tk::ChannelList{tk::ChannelMap{{"text", "A"}, {"score", nullptr}, {"rank", 0}, {"resultIndex", 0}},
                       tk::ChannelMap{{"text", "a"}, {"score", nullptr}, {"rank", 2}, {"resultIndex", 0}},
                       tk::ChannelMap{{"text", "B"}, {"score", nullptr}, {"rank", 0}, {"resultIndex", 1}}}},
      {"recognizedText", "AB"}};
  EXPECT_EQ(reply, expected);
}

TEST_F(GlyphwellPluginTest, WithoutAChineseRecognizerTheDefaultIsUsedAndNamedNowhere) {
  probe().names = {QStringLiteral("Japanese")};
  const tk::ChannelValue reply = call("recognize", request(one(0)));
  // An empty name leaves the choice to the backend, and the reply then carries empty strings
  // instead of leaving the keys out.
  EXPECT_EQ(probe().lastName, std::nullopt);
  EXPECT_EQ(reply.value("selectedRecognizer"), tk::ChannelValue(""));
  EXPECT_EQ(reply.value("selectedLanguageTag"), tk::ChannelValue(""));
  EXPECT_EQ(reply.value("chineseRecognizerSelected"), tk::ChannelValue(false));
}

TEST_F(GlyphwellPluginTest, AFailureWithoutTextIsStillAFailure) {
  probe().fail = true;
  EXPECT_EQ(failure("recognize", request(one(0))),
            std::pair(QStringLiteral("recognition_failed"), GlyphwellPlugin::fallbackFailure));
}

TEST_F(GlyphwellPluginTest, MethodNamesAreComparedExactly) {
  EXPECT_THROW(call("Recognize", request(one(0))), tk::NotImplementedError);
  EXPECT_THROW(call("getcapabilities"), tk::NotImplementedError);
}

TEST_F(GlyphwellPluginTest, ConcurrentCallsAreAnsweredOnTheCallingThreadOneRecognitionAtATime) {
  std::vector<QCoro::Task<tk::ChannelValue>> calls;
  // QCoro tasks start running when they are called, so all eight requests are issued before the
  // first reply is awaited.
  for (int i = 0; i < 8; ++i) calls.push_back(_channel.invokeMethod("recognize", request(one(i))));
  int replies = 0;
  for (auto& pending : calls) {
    // The task and the counter are parameters, not captures, because a coroutine keeps its
    // parameters in its own frame while captures live in the lambda object.
    run([](QCoro::Task<tk::ChannelValue> task, int& count) -> QCoro::Task<> {
      const tk::ChannelValue reply = co_await std::move(task);
      // The work may happen elsewhere, but the awaiting code has to resume on the application's
      // thread.
      EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
      if (reply.value("status") == tk::ChannelValue("completed")) ++count;
    }(std::move(pending), replies));
  }
  EXPECT_EQ(replies, 8);
  // Exactly 1 also proves that the probe was entered at all; a higher number would mean that two
  // recognitions overlapped.
  EXPECT_EQ(probe().mostInside.load(), 1);
}

TEST_F(GlyphwellPluginTest, ACapabilityQueryReadiesTheChineseRecognizerOffTheCallingThread) {
  EXPECT_EQ(call("getCapabilities").value("supported"), tk::ChannelValue(true));
  // The reply does not wait for the preparation, so the count has to be polled.
  ASSERT_TRUE(tk::test::eventually([&] { return probe().prepared.load() == 1; }, "the recogniser readied"));
  EXPECT_EQ(probe().preparedName, QStringLiteral("手写中文"));
}

// Runs the fixture's channel against the real backend, so these tests need the model folder that
// modelDirectory names to hold the Simplified Chinese model.
class ZinniaPluginTest : public GlyphwellPluginTest {
 protected:
  ZinniaPluginTest()
      : GlyphwellPluginTest(std::make_shared<ZinniaRecognizerBackend>(ZinniaRecognizerBackend::modelDirectory())) {}
};

TEST_F(ZinniaPluginTest, ListsTheInstalledModelByItsName) {
  const tk::ChannelValue reply = call("getCapabilities");
  EXPECT_EQ(reply.value("supported"), tk::ChannelValue(true));
  const auto& names = reply.value("recognizers").get<tk::ChannelList>();
  EXPECT_NE(std::find(names.begin(), names.end(), tk::ChannelValue("Simplified Chinese")), names.end());
  // The key is absent when recognition is supported, not present with an empty value.
  EXPECT_FALSE(reply.get<tk::ChannelMap>().contains("unavailableReason"));
}

TEST_F(ZinniaPluginTest, RecognisesSyntheticCharactersThroughTheRealModel) {
  const struct {
    tk::ChannelList strokes;
    const char* text;
  } cases[] = {
      {one(0), "一"}, {two(0), "二"}, {three(0), "三"}, {ten(0), "十"},
      {concat({one(0), two(130), three(260)}), "一二三"},
  };
  for (const auto& c : cases) {
    const tk::ChannelValue reply = call("recognize", request(c.strokes));
    EXPECT_EQ(reply.value("recognizedText"), tk::ChannelValue(c.text)) << c.text;
    EXPECT_EQ(reply.value("chineseRecognizerSelected"), tk::ChannelValue(true));
  }
}

// Builds its own messenger and registrar, since the backend needs a folder that exists only within
// this test. The query answers normally and gives the reason as data, whereas a recognition ends
// in an error reply.
TEST(ZinniaPluginEmptyModelFolderTest, AnswersUnsupportedWithTheReasonAndFailsARecognition) {
  QTemporaryDir empty;
  tk::BinaryMessenger messenger;
  tk::PluginRegistrar registrar(messenger);
  GlyphwellPlugin::RegisterWithRegistrar(registrar, std::make_shared<ZinniaRecognizerBackend>(empty.path()));
  const tk::MethodChannel channel(GlyphwellPlugin::channelName, messenger);
  const tk::ChannelValue reply = run(channel.invokeMethod("getCapabilities"));
  EXPECT_EQ(reply, tk::ChannelValue(tk::ChannelMap{{"supported", false},
                                                   {"recognizers", tk::ChannelList{}},
                                                   {"unavailableReason", GlyphwellPlugin::unavailableReason}}));
  try {
    run(channel.invokeMethod("recognize", request(one(0))));
    // Without this the test would pass silently if no exception were thrown.
    ADD_FAILURE() << "a recognition without a model succeeded";
  } catch (const tk::PlatformException& error) {
    EXPECT_EQ(error.code(), "recognition_failed");
  }
}

}  // namespace

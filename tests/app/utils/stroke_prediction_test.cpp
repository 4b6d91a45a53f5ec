/*
 * Feeds made-up pen paths to stroke prediction and checks where it puts the pen next. Samples
 * carry their own timestamps, so results don't hang on the real clock. A session is given a sample
 * and then asked for a position, with the same horizon and scale both times, since it answers only
 * for the pair its samples came with. The last two tests call the predictor's static steps
 * directly, without a session.
 */
#include "utils/stroke_prediction_session.h"

#include <QLineF>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

using std::chrono::microseconds;

constexpr double horizon = 36;

// Pushes samples every 4 ms along a path given by time in milliseconds;
// answers how far each prediction runs ahead of the pen (none: -1).
std::vector<double> drive(StrokePredictionSession& session, int count, const std::function<QPointF(double)>& path,
                          double scale = 1) {
  std::vector<double> leads;
  for (int i = 0; i < count; ++i) {
    const double t = 4.0 * i;
    const QPointF pen = path(t);
    session.push(pen, microseconds(static_cast<qint64>(t * 1000)), 0.5, horizon, scale);
    // Asked from the pen's own position, so the distance to the answer is the lead. No real
    // distance can be -1.
    const auto predicted = session.position(pen, horizon, scale);
    leads.push_back(predicted ? QLineF(pen, *predicted).length() : -1);
  }
  return leads;
}

// Only the first two samples and the last are checked, which leaves open how soon after the second
// a prediction appears.
TEST(StrokePredictionSession, PredictsOnlyFromTheThirdSample) {
  StrokePredictionSession session;
  const auto leads = drive(session, 20, [](double t) { return QPointF(t, 0); });
  EXPECT_EQ(leads[0], -1);
  EXPECT_EQ(leads[1], -1);
  EXPECT_GT(leads.back(), 0);
}

TEST(StrokePredictionSession, APenHeldStillIsNotPredicted) {
  StrokePredictionSession session;
  // Sample 14, at 56 ms, is still moving. The pen reaches 60 at sample 15 and stays there until
  // the last one at 116 ms.
  const auto leads = drive(session, 30, [](double t) { return t < 60 ? QPointF(t, 0) : QPointF(60, 0); });
  EXPECT_GT(leads[14], 0);
  EXPECT_EQ(leads.back(), -1);
}

TEST(StrokePredictionSession, PredictionsStayWithin64PixelsAndNeverPointBack) {
  StrokePredictionSession session;
  // 20 pixels a sample, so 64 pixels is little more than three samples of travel.
  const auto path = [](double t) { return QPointF(5 * t, 0); };
  for (int i = 0; i < 40; ++i) {
    const double t = 4.0 * i;
    session.push(path(t), microseconds(static_cast<qint64>(t * 1000)), 0.5, horizon, 1);
    const auto predicted = session.position(path(t), horizon, 1);
    if (!predicted) continue;
    EXPECT_LE(QLineF(path(t), *predicted).length(), 64 + 1e-9);
    EXPECT_GT(predicted->x(), path(t).x());
  }
  // The loop skips samples without a prediction and would pass if there were none at all; this
  // requires one at its last sample, at 156 ms.
  EXPECT_TRUE(session.position(path(156), horizon, 1));
  // A sharp reversal: nothing pointing back along the old direction.
  for (int i = 40; i < 46; ++i) {
    const double t = 4.0 * i;
    // Turns back from 780 at the same speed: 760 at 160 ms, 740 at 164 ms. A prediction may be
    // missing here, but one that is given has to lie to the left of the pen.
    const QPointF pen(5 * 156 - 5 * (t - 156), 0);
    session.push(pen, microseconds(static_cast<qint64>(t * 1000)), 0.5, horizon, 1);
    if (const auto predicted = session.position(pen, horizon, 1)) EXPECT_LT(predicted->x(), pen.x());
  }
}

TEST(StrokePredictionSession, AnswersOnlyForTheZoomAndHorizonOfItsSamples) {
  StrokePredictionSession session;
  drive(session, 20, [](double t) { return QPointF(t, t); }, 2);
  ASSERT_TRUE(session.position({0, 0}, horizon, 2));
  EXPECT_FALSE(session.position({0, 0}, horizon, 3));
  EXPECT_FALSE(session.position({0, 0}, 12, 2));
  const auto before = session.position({0, 0}, horizon, 2);
  // The last sample came at 76 ms, so this one is 400 µs later and is ignored, despite its long
  // jump.
  session.push({1000, 1000}, microseconds(76 * 1000 + 400), 0.5, horizon, 2);  // within 500 µs
  EXPECT_EQ(session.position({0, 0}, horizon, 2), before);
  session.reset();
  EXPECT_FALSE(session.position({0, 0}, horizon, 2));
}

TEST(StrokePredictionSession, AZeroHorizonNeverPredicts) {
  StrokePredictionSession session;
  // Pushed and asked with the same horizon of 0, so a mismatch can't be why there is no answer.
  for (int i = 0; i < 20; ++i) session.push({4.0 * i, 0}, microseconds(i * 4000), 0.5, 0, 1);
  EXPECT_FALSE(session.position({0, 0}, 0, 1));
}

TEST(StrokePredictionSession, LosingFocusResetsAndRepaints) {
  StrokePredictionSession session;
  int repaints = 0;
  session.onReset = [&] { ++repaints; };
  drive(session, 20, [](double t) { return QPointF(t, 0); });
  session.didChangeViewFocus(false);
  // Exactly one also means that pushing the samples caused no reset.
  EXPECT_EQ(repaints, 1);
  EXPECT_FALSE(session.position({0, 0}, horizon, 1));
}

TEST(StrokeMotionPredictor, FitsACubicExactly) {
  std::vector<StrokeMotionSample> samples;
  for (int i = 0; i < 6; ++i) samples.push_back({QPointF(i, i * i * i), double(i), 0.5});
  // The fit answers for 0.8 of the time it is given: 5 / 0.8 is 6.25, which leads back to time 5,
  // where the curve is at (5, 125).
  const auto fitted = StrokeMotionPredictor::fitCubic(samples, 5 / 0.8);
  ASSERT_TRUE(fitted);
  EXPECT_NEAR(fitted->x(), 5, 1e-6);
  EXPECT_NEAR(fitted->y(), 125, 1e-6);
  // A cubic has four coefficients, so three samples can't settle it.
  EXPECT_FALSE(StrokeMotionPredictor::fitCubic({samples.begin(), samples.begin() + 3}, 4));
}

TEST(StrokeMotionPredictor, KeepsTheDistanceOfAPredictionThatShrinksBack) {
  // The new point is about 5.1 from the origin where the earlier one was 10, so it is moved out to
  // 10. The point (0, 5) below is nearer too, but lies at a right angle to the earlier direction
  // and comes back unchanged.
  const QPointF kept = StrokeMotionPredictor::adjustRetraction({0, 0}, {10, 0}, {5, 1});
  EXPECT_NEAR(QLineF({0, 0}, kept).length(), 10, 1e-9);
  EXPECT_EQ(StrokeMotionPredictor::adjustRetraction({0, 0}, {10, 0}, {0, 5}), QPointF(0, 5));
}

}  // namespace

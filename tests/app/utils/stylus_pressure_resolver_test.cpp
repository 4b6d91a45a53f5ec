/*
 * Tests how raw pen pressure becomes a value from 0 to 1, and when a device's stated range is
 * ignored. The resolver is one shared instance that remembers state per device, so the tests use
 * separate device ids to keep out of each other's way.
 */
#include "utils/stylus_pressure_resolver.h"

#include "utils/drawing_pointer_event.h"

#include <gtest/gtest.h>

namespace {

// The order of max and min here is the reverse of the event's fields, which take min first.
DrawingPointerEvent pressureSample(PointerKind kind, qint64 device, double pressure, double max = 1, double min = 0) {
  return {kind, DrawingPointerEvent::Phase::move, device, 0, {}, {}, pressure, min, max, Qt::NoButton, {}};
}

TEST(StylusPressureResolver, MouseAndTouchGetTheirRawPressure) {
  auto& resolver = StylusPressureResolver::instance();
  // The stated maximum of 4 plays no part: 1.5 is clamped to 1 instead of giving 1.5/4 = 0.375.
  EXPECT_DOUBLE_EQ(resolver.resolve(pressureSample(PointerKind::mouse, 900, 1.5, 4)), 1);
  EXPECT_DOUBLE_EQ(resolver.resolve(pressureSample(PointerKind::touch, 900, 0.3, 4)), 0.3);
}

TEST(StylusPressureResolver, APenAtFullPressureStopsBeingNormalisedAfterFiveSamples) {
  auto& resolver = StylusPressureResolver::instance();
  const qint64 pen = 901;
  resolver.beginStroke(pen);
  // Five samples of exactly 1.0 still give 1/4 = 0.25; from the sixth on, the pen is taken to
  // report 0 to 1 already.
  for (int i = 0; i < 5; ++i) EXPECT_DOUBLE_EQ(resolver.resolveValues(pen, 1.0, 4, 0), 0.25) << i;
  EXPECT_DOUBLE_EQ(resolver.resolveValues(pen, 1.0, 4, 0), 1.0);
  // Samples read without observation use up nothing of the next stroke.
  resolver.beginStroke(pen);
  // The new stroke starts with the earlier verdict, so 2 is clamped to 1.0 and not divided by 4.
  // Passing false keeps this sample out of the count.
  EXPECT_DOUBLE_EQ(resolver.resolve(pressureSample(PointerKind::stylus, pen, 2, 4), false), 1.0);
  resolver.resolveValues(pen, 0.5, 4, 0);
  for (int i = 0; i < 4; ++i) resolver.resolveValues(pen, 1.0, 4, 0);
  // The five counted samples were 0.5 and four times 1.0, so the pen is normalised again and 2/4 =
  // 0.5.
  EXPECT_DOUBLE_EQ(resolver.resolveValues(pen, 2.0, 4, 0), 0.5);
}

TEST(StylusPressureResolver, AnEmptyPressureRangeGivesTheRawPressure) {
  // With min equal to max a normalisation would divide by zero, so the raw value is clamped
  // instead.
  EXPECT_DOUBLE_EQ(StylusPressureResolver::instance().resolve(pressureSample(PointerKind::stylus, 902, 1.7, 1, 1)), 1);
  EXPECT_DOUBLE_EQ(StylusPressureResolver::instance().resolve(pressureSample(PointerKind::invertedStylus, 902, 0.4, 1, 1)), 0.4);
}

}  // namespace

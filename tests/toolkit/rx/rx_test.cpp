/*
 * Checks when tk::Rx tells its subscribers about a value and what happens if a subscriber
 * interferes during the call. Listeners run inside set(), so one of them can destroy the Rx or set
 * it again before the later ones have been reached.
 */
#include "toolkit/rx/rx.h"

#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

TEST(Rx, NotifiesOnlyRealChanges) {
  tk::Rx<QString> mode(QStringLiteral("light"));
  QStringList heard;
  const auto subscription = mode.subscribe([&heard](const QString& value) { heard << value; });

  // Starting from "light", the first step changes nothing. set() reports whether the value
  // changed, and only the two true steps may be heard.
  const struct {
    const char* value;
    bool changes;
  } steps[] = {{"light", false}, {"dark", true}, {"dark", false}, {"light", true}};
  for (const auto& step : steps) EXPECT_EQ(mode.set(QString::fromUtf8(step.value)), step.changes) << step.value;
  EXPECT_EQ(heard, QStringList({"dark", "light"}));
  EXPECT_EQ(mode.value(), "light");
}

TEST(Rx, EndedSubscriptionHearsNothingMovedOneKeepsListening) {
  tk::Rx<int> revision;
  int dropped = 0;
  int kept = 0;
  { const auto ended = revision.subscribe([&dropped](const int&) { ++dropped; }); }
  tk::Subscription holder;
  {
    auto original = revision.subscribe([&kept](const int&) { ++kept; });
    // The subscription passes to holder, so the end of original at the closing brace must not cut
    // it off.
    holder = std::move(original);
  }
  revision.set(1);
  EXPECT_EQ(dropped, 0);
  EXPECT_EQ(kept, 1);
}

// A listener may destroy the value's owner, as a page that closes on a change
// does; the value it was handed and the listeners after it must not read the
// destroyed owner.
TEST(Rx, ListenerThatDestroysTheOwnerStillReadsTheValueLaterListenersAreSkipped) {
  struct Owner {
    tk::Rx<std::string> title{std::string(64, 'a')};
  };
  auto owner = std::make_unique<Owner>();
  std::vector<std::string> heard;
  auto closing = owner->title.subscribe([&](const std::string& value) {
    // Ends the Rx in the middle of its set(); value is read only afterwards. At 64 characters the
    // text is too long for the usual in-place string storage, so a stale reference would point to
    // freed memory.
    owner.reset();
    heard.push_back(value);
  });
  auto later = owner->title.subscribe([&](const std::string& value) { heard.push_back(value); });
  const std::string changed(64, 'b');
  owner->title.set(changed);
  EXPECT_EQ(heard, std::vector<std::string>{changed});
}

TEST(Rx, ListenerThatSetsANewerValueSparesLaterListenersTheOlderOne) {
  tk::Rx<int> zoom(1);
  std::vector<int> heard;
  auto clamping = zoom.subscribe([&](const int& value) {
    // set(7) calls this first, and the nested set(5) reaches both listeners before returning. The
    // outer round must then skip the later listener, which hears 5 but not 7. The nested call has
    // 5, which ends the recursion.
    if (value > 5) zoom.set(5);
  });
  auto later = zoom.subscribe([&](const int& value) { heard.push_back(value); });
  zoom.set(7);
  EXPECT_EQ(heard, std::vector<int>{5});
  EXPECT_EQ(zoom.value(), 5);
}

}  // namespace

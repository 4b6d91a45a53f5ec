#include "toolkit/rx/rx.h"

#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

TEST(Rx, NotifiesOnlyRealChanges) {
  tk::Rx<QString> mode(QStringLiteral("light"));
  QStringList heard;
  const auto subscription = mode.subscribe([&heard](const QString& value) { heard << value; });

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
    holder = std::move(original);
  }
  revision.set(1);
  EXPECT_EQ(dropped, 0);
  EXPECT_EQ(kept, 1);
}

}  // namespace

/*
 * Pins down how ChannelValue and ChannelMap behave as plain values, with no messenger involved.
 * The two static_asserts guard which constructions compile; the tests then cover when values are
 * equal, which stored type an integer gets, what the typed readers answer on a mismatch, the text
 * form and the order of map entries. The tests share no state, so they can run in any order.
 */
#include "toolkit/channel/channel_value.h"

#include "toolkit/channel/channel_value_printer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using tk::ChannelList;
using tk::ChannelMap;
using tk::ChannelValue;

static_assert(!std::is_constructible_v<ChannelValue, int*>, "a pointer must not become a bool");
static_assert(!std::is_constructible_v<ChannelValue, quint64>, "unsigned 64-bit values may not fit");

TEST(ChannelValue, EqualWhenTheCodecWritesThemAlike) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(ChannelValue(5), ChannelValue(qint64(5)));
  EXPECT_NE(ChannelValue(5), ChannelValue(5.0));
  // With operator== on double, NaN would differ from itself and 0.0 would equal -0.0, so this line
  // and the next both need a finer comparison than that.
  EXPECT_EQ(ChannelValue(nan), ChannelValue(nan));
  EXPECT_NE(ChannelValue(0.0), ChannelValue(-0.0));
  EXPECT_EQ(ChannelValue(std::vector<double>{nan, 1.0}), ChannelValue(std::vector<double>{nan, 1.0}));
  EXPECT_NE(ChannelValue(std::vector<qint32>{1}), ChannelValue(std::vector<qint64>{1}));
  EXPECT_NE(ChannelValue(ChannelList{1}), ChannelValue(std::vector<qint32>{1}));
  EXPECT_NE(ChannelValue(), ChannelValue(false));
  EXPECT_NE(ChannelValue(QString()), ChannelValue());
  EXPECT_NE(ChannelValue(ChannelMap{{"a", 1}, {"b", 2}}), ChannelValue(ChannelMap{{"b", 2}, {"a", 1}}));
}

TEST(ChannelValue, IntegersKeepTheirWidthUnlessTooWide) {
  // A narrower integer widens to qint32, but qint64(3) stays 64-bit although it would fit. The
  // quint32 maximum, 4294967295, is above 2147483647 and so has to be held as qint64.
  EXPECT_TRUE(ChannelValue(qint16(-3)).is<qint32>());
  EXPECT_TRUE(ChannelValue(qint64(3)).is<qint64>());
  EXPECT_TRUE(ChannelValue(std::numeric_limits<quint32>::max()).is<qint64>());
  EXPECT_EQ(ChannelValue(std::numeric_limits<quint32>::max()).toInteger(), qint64(4294967295));
  EXPECT_TRUE(ChannelValue("文本").is<QString>());
  EXPECT_EQ(ChannelValue("文本").get<QString>(), QStringLiteral("文本"));
}

TEST(ChannelValue, NumberAndMapReaders) {
  EXPECT_EQ(ChannelValue(7).toNumber(), 7.0);
  EXPECT_EQ(ChannelValue(qint64(1) << 40).toNumber(), double(qint64(1) << 40));
  EXPECT_EQ(ChannelValue(2.5).toNumber(), 2.5);
  // The readers neither round nor parse: 2.5 is not cut to 2, and the text "7" is not a number.
  // Both give an empty result.
  EXPECT_FALSE(ChannelValue(2.5).toInteger());
  EXPECT_FALSE(ChannelValue("7").toNumber());

  const ChannelValue arguments = ChannelMap{{"keyCode", 29}, {4, "four"}};
  EXPECT_EQ(arguments.value("keyCode"), ChannelValue(29));
  // The key went in as a plain int 4 and is looked up as a qint64, so the width of an integer key
  // does not matter.
  EXPECT_EQ(arguments.value(qint64(4)), ChannelValue("four"));
  // A missing key and a value that is no map both read as null instead of throwing, so null alone
  // does not prove that the key exists.
  EXPECT_TRUE(arguments.value("metaState").isNull());
  EXPECT_TRUE(ChannelValue(29).value("keyCode").isNull());
  EXPECT_EQ(arguments.getIf<ChannelList>(), nullptr);
}

TEST(ChannelValue, EachKindHasATextForm) {
  struct Case {
    ChannelValue value;
    QString text;
  };
  // Text keeps its outer spaces, strings inside containers get no quotes, and bytes print
  // unsigned: \xff is 255, not -1.
  for (const Case& c : {Case{"  讲义.pdf ", "  讲义.pdf "}, Case{ChannelValue(), ""}, Case{true, "true"},
                        Case{false, "false"}, Case{-3, "-3"}, Case{qint64(1) << 40, "1099511627776"}, Case{2.5, "2.5"},
                        Case{QByteArray("\x01\xff", 2), "[1, 255]"}, Case{std::vector<qint32>{4, -5}, "[4, -5]"},
                        Case{std::vector<double>{0.5}, "[0.5]"}, Case{ChannelList{"a.pdf", 1, ChannelList{}}, "[a.pdf, 1, []]"},
                        Case{ChannelMap{{"path", "a.pdf"}, {2, false}}, "{path: a.pdf, 2: false}"}}) {
    EXPECT_EQ(c.value.textForm(), c.text);
  }
}

TEST(ChannelMap, KeepsFirstInsertionOrderAndLastValue) {
  ChannelMap map{{"z", 1}, {"a", 2}, {"z", 3}};
  map.insert("m", 4);
  map.insert("a", 5);
  std::vector<QString> keys;
  for (const auto& [key, value] : map) keys.push_back(key.get<QString>());
  EXPECT_EQ(keys, (std::vector<QString>{"z", "a", "m"}));
  EXPECT_EQ(*map.find("z"), ChannelValue(3));
  EXPECT_EQ(*map.find("a"), ChannelValue(5));
  EXPECT_FALSE(map.contains("q"));
  EXPECT_EQ(map.size(), 3);
}

}  // namespace

#include "folira/drawpath/number_text.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

// Cache keys are made of these texts: 1 and 1.0 must not meet, and a text
// added to a key must be the text of the number alone.
TEST(NumberText, NumbersReadBackAndIntegralOnesKeepTheirPoint) {
  struct Case {
    double value;
    const char* text;
  };
  const Case cases[] = {{1, "1.0"},
                        {-0.5, "-0.5"},
                        {0.1, "0.1"},
                        {1e21, "1e+21"},
                        {std::numeric_limits<double>::quiet_NaN(), "NaN"},
                        {std::numeric_limits<double>::infinity(), "Infinity"},
                        {-std::numeric_limits<double>::infinity(), "-Infinity"}};
  for (const Case& c : cases) {
    EXPECT_EQ(numberText(c.value), QLatin1String(c.text)) << c.text;
    QString key = QStringLiteral("id_");
    appendNumberText(key, c.value);
    EXPECT_EQ(key, QStringLiteral("id_") + QLatin1String(c.text)) << c.text;
  }
}

TEST(NumberText, IntegersAreWrittenAsQStringNumberWritesThem) {
  for (const qint64 value : {qint64(0), qint64(-7), qint64(4278190080u), std::numeric_limits<qint64>::min(),
                             std::numeric_limits<qint64>::max()}) {
    QString key = QStringLiteral("k_");
    appendIntegerText(key, value);
    EXPECT_EQ(key, QStringLiteral("k_") + QString::number(value));
  }
}

}  // namespace

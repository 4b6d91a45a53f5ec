#include "folira/pdfium/pdf_content_number.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

// Significant digits tried first.
constexpr int kDigits = 9;
// The largest integer of nine digits a float's 24-bit significand still
// tells apart from its neighbours, times ten.
constexpr std::uint32_t kNineDigitLimit = 167772159;
constexpr double kLog10Of2 = 0.3010299956639812;
// The binary exponents of finite floats as frexp gives them, and the
// decimal exponents they lead to.
constexpr int kLowestBinaryExponent = -148;
constexpr int kHighestBinaryExponent = 128;
constexpr int kLowestDecimalExponent = -45;
constexpr int kHighestDecimalExponent = 38;
// The powers of ten that scale a float to its digits.
constexpr int kLowestScale = (kDigits - 1) - kHighestDecimalExponent;
constexpr int kHighestScale = (kDigits - 1) - kLowestDecimalExponent;

double powerOfTen(int exponent) {
  double value = 1.0;
  for (; exponent > 0; --exponent) value *= 10.0;
  for (; exponent < 0; ++exponent) value /= 10.0;
  return value;
}

// The tables hold what the spelling computed on the way before it had them,
// bit for bit, so that every number keeps its digits.
const auto kDecimalExponents = [] {
  std::array<int, kHighestBinaryExponent - kLowestBinaryExponent + 1> exponents{};
  for (int binary = kLowestBinaryExponent; binary <= kHighestBinaryExponent; ++binary)
    exponents[std::size_t(binary - kLowestBinaryExponent)] = int(std::floor(kLog10Of2 * binary));
  return exponents;
}();

const auto kScales = [] {
  std::array<double, kHighestScale - kLowestScale + 1> scales{};
  for (int exponent = kLowestScale; exponent <= kHighestScale; ++exponent)
    scales[std::size_t(exponent - kLowestScale)] = powerOfTen(exponent);
  return scales;
}();

int binaryExponentOf(float value) {
  const auto biased = int((std::bit_cast<std::uint32_t>(value) >> 23) & 0xff);
  if (biased != 0) return biased - 126;
  int exponent = 0;
  std::frexp(value, &exponent);
  return exponent;
}

// For values of at most nine digits, compared rather than divided: this
// runs for every number of a page's content.
constexpr int decimalDigitsOf(std::uint32_t value) {
  return 1 + int(value >= 10) + int(value >= 100) + int(value >= 1000) + int(value >= 10000) +
         int(value >= 100000) + int(value >= 1000000) + int(value >= 10000000) + int(value >= 100000000);
}

static_assert(std::endian::native == std::endian::little, "digit bytes are laid out for little-endian words");

// The eight decimal digits of `value` (below 10^8), one a byte, the most
// significant first in memory. All lanes are split at once (halves, then
// hundreds, then tens), not digit after digit.
constexpr std::uint64_t eightDigitValues(std::uint32_t value) {
  const std::uint64_t halves = value / 10000 | std::uint64_t(value % 10000) << 32;
  const std::uint64_t hundreds = (halves * 10486 >> 20) & 0x0000007F0000007FULL;
  const std::uint64_t quarters = hundreds | (halves - 100 * hundreds) << 16;
  const std::uint64_t tens = (quarters * 103 >> 10) & 0x000F000F000F000FULL;
  return tens | (quarters - 10 * tens) << 8;
}

// A number's significant digits as characters: the first eight, one a
// byte, and the ninth in the lowest byte of another word.
struct SignificantDigits {
  std::uint64_t firstEight = 0;
  std::uint64_t ninth = 0;
  int length = 0;
};

// Of a number of at most nine digits, without the trailing zeros.
SignificantDigits significantDigitsOf(std::uint32_t value) {
  constexpr std::uint32_t kEightDigitLimit = 100000000;
  constexpr std::uint64_t kZeros = 0x3030303030303030ULL;
  const std::uint32_t leading = value / kEightDigitLimit;
  const std::uint64_t lower = eightDigitValues(value - leading * kEightDigitLimit);
  // The last digit is the word's highest byte.
  const int trailingZeros = lower == 0 ? 8 : std::countl_zero(lower) / 8;
  const int count = decimalDigitsOf(value);
  const std::uint64_t characters = lower + kZeros;
  // Without leading zeros, chosen without a branch as above.
  const std::uint64_t firstOfNine = ('0' + leading) | (characters << 8);
  const std::uint64_t firstOfFewer = characters >> 8 * std::max(kDigits - 1 - count, 0);
  const bool nine = count == kDigits;
  return {nine ? firstOfNine : firstOfFewer, nine ? characters >> 56 : 0, count - trailingZeros};
}

// Nine characters from `digits` at `out`.
void writeDigits(char* out, const SignificantDigits& digits) {
  std::memcpy(out, &digits.firstEight, sizeof digits.firstEight);
  out[8] = char(digits.ninth);
}

// The eight characters from the digit at `at` (1 to 8) on.
std::uint64_t digitsFrom(const SignificantDigits& digits, int at) {
  return digits.firstEight >> (8 * at - 8) >> 8 | digits.ninth << (64 - 8 * at);
}

}  // namespace

char* writePdfContentNumber(char* end, float value) {
  if (value == INFINITY) value = FLT_MAX;
  if (value == -INFINITY) value = -FLT_MAX;
  if (!std::isfinite(value) || value == 0.0f) {
    *end++ = '0';
    return end;
  }
  if (value < 0) {
    *end++ = '-';
    value = -value;
  }
  const int decimalExponent = kDecimalExponents[std::size_t(binaryExponentOf(value) - kLowestBinaryExponent)];
  int shift = decimalExponent - (kDigits - 1);
  const double scale = kScales[std::size_t(-shift - kLowestScale)];
  // Both roundings are made and one is picked: which one it is follows the
  // leading digit, which no branch predictor guesses.
  const auto nineDigits = static_cast<std::uint32_t>(value * scale + 0.5);
  const auto eightDigits = static_cast<std::uint32_t>(value * (scale * 0.1) + 0.5);
  const bool tooManyDigits = nineDigits > kNineDigitLimit;
  const std::uint32_t digits = tooManyDigits ? eightDigits : nineDigits;
  shift += int(tooManyDigits);
  // Nine characters are always written: what lies past the end is written
  // over by whatever follows.
  const SignificantDigits significant = significantDigitsOf(digits);
  const int beforePoint = decimalDigitsOf(digits) + shift;
  if (beforePoint <= 0) {
    *end++ = '.';
    end = std::fill_n(end, -beforePoint, '0');
    writeDigits(end, significant);
    return end + significant.length;
  }
  writeDigits(end, significant);
  if (beforePoint < significant.length) {
    const std::uint64_t fraction = digitsFrom(significant, beforePoint);
    end[beforePoint] = '.';
    std::memcpy(end + beforePoint + 1, &fraction, sizeof fraction);
    return end + significant.length + 1;
  }
  return std::fill_n(end + significant.length, beforePoint - significant.length, '0');
}

void appendPdfContentNumber(QByteArray& out, float value) {
  char text[kPdfContentNumberMaxLength];
  out.append(text, writePdfContentNumber(text, value) - text);
}

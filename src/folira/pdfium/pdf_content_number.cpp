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

// The `count` decimal digits of `value` at `out`, most significant first.
void writeDigits(char* out, std::uint32_t value, int count) {
  static constexpr char kPairs[] =
      "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
      "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
      "8081828384858687888990919293949596979899";
  char* at = out + count;
  for (; value >= 100; value /= 100) {
    at -= 2;
    std::memcpy(at, kPairs + 2 * (value % 100), 2);
  }
  if (value >= 10)
    std::memcpy(at - 2, kPairs + 2 * value, 2);
  else
    at[-1] = char('0' + value);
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
  auto digits = static_cast<std::uint32_t>(value * scale + 0.5);
  if (digits > kNineDigitLimit) {
    shift += 1;
    digits = static_cast<std::uint32_t>(value * (scale * 0.1) + 0.5);
  }
  while (digits % 10 == 0) {
    digits /= 10;
    ++shift;
  }
  // The digits go straight to their place; a point inside them moves the
  // fraction's few digits one further.
  const int count = decimalDigitsOf(digits);
  const int beforePoint = count + shift;
  if (beforePoint <= 0) {
    *end++ = '.';
    end = std::fill_n(end, -beforePoint, '0');
    writeDigits(end, digits, count);
    return end + count;
  }
  writeDigits(end, digits, count);
  if (beforePoint < count) {
    for (int at = count; at > beforePoint; --at) end[at] = end[at - 1];
    end[beforePoint] = '.';
    return end + count + 1;
  }
  return std::fill_n(end + count, shift, '0');
}

void appendPdfContentNumber(QByteArray& out, float value) {
  char text[kPdfContentNumberMaxLength];
  out.append(text, writePdfContentNumber(text, value) - text);
}

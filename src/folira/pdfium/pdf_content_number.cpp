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

constexpr int decimalDigitsOf(std::uint32_t value) {
  int count = 1;
  for (; value >= 10; value /= 10) ++count;
  return count;
}

// `value`'s decimal digits at `out`, most significant first; their count.
int writeDigits(char* out, std::uint32_t value) {
  static constexpr char kPairs[] =
      "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
      "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
      "8081828384858687888990919293949596979899";
  const int count = decimalDigitsOf(value);
  char* at = out + count;
  for (; value >= 100; value /= 100) {
    at -= 2;
    std::memcpy(at, kPairs + 2 * (value % 100), 2);
  }
  if (value >= 10)
    std::memcpy(at - 2, kPairs + 2 * value, 2);
  else
    at[-1] = char('0' + value);
  return count;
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
  char digitText[kDigits + 1];
  const int count = writeDigits(digitText, digits);
  const int beforePoint = count + shift;
  if (beforePoint <= 0) {
    *end++ = '.';
    end = std::fill_n(end, -beforePoint, '0');
    end = std::copy_n(digitText, count, end);
  } else if (beforePoint < count) {
    end = std::copy_n(digitText, beforePoint, end);
    *end++ = '.';
    end = std::copy_n(digitText + beforePoint, count - beforePoint, end);
  } else {
    end = std::copy_n(digitText, count, end);
    end = std::fill_n(end, shift, '0');
  }
  return end;
}

void appendPdfContentNumber(QByteArray& out, float value) {
  char text[kPdfContentNumberMaxLength];
  out.append(text, writePdfContentNumber(text, value) - text);
}

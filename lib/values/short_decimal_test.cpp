#include "values/short_decimal.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cstdint>
#include <random>
#include <string>

#include "values/leading_number.h"

namespace plenvik {
namespace {

std::uint64_t bitsOf(double value) { return std::bit_cast<std::uint64_t>(value); }

double fromChars(const std::string& text) {
  double value = 0.0;
  const char* const start = text.data() + (text.starts_with('-') ? 1 : 0);
  std::from_chars(start, text.data() + text.size(), value);
  return text.starts_with('-') ? -value : value;
}

// The vector reading takes exactly the whole plain decimals of 1 to 15
// digits in at most 16 bytes after the sign, and gives bit for bit the plain
// reading's value, which is also the full conversion's.
void expectSameAsPlain(const ShortDecimalKernels& kernels, const std::string& text) {
  double plain = 0.0;
  const bool plainTakes = readPlainDecimal(text, plain);
  double fast = 12345.0;
  const bool fastTakes = kernels.read(text.data(), text.size(), fast);
  std::size_t digits = 0;
  std::size_t points = 0;
  std::size_t others = 0;
  for (std::size_t i = text.starts_with('-') ? 1 : 0; i < text.size(); ++i) {
    if (text[i] >= '0' && text[i] <= '9') {
      ++digits;
    } else if (text[i] == '.') {
      ++points;
    } else {
      ++others;
    }
  }
  const std::size_t bytes = text.size() - (text.starts_with('-') ? 1 : 0);
  const bool whole = others == 0 && points <= 1 && digits >= 1 && digits <= 15 && bytes <= 16;
  EXPECT_EQ(fastTakes, whole) << text;
  if (!fastTakes) {
    EXPECT_EQ(fast, 12345.0) << text;  // left alone
    return;
  }
  ASSERT_TRUE(plainTakes) << text;
  EXPECT_EQ(bitsOf(fast), bitsOf(plain)) << text;
  EXPECT_EQ(bitsOf(fast), bitsOf(fromChars(text))) << text;
}

TEST(ShortDecimalTest, ShortDecimalsReadAsThePlainReading) {
  const ShortDecimalKernels* const kernels = shortDecimalKernels();
  if (kernels == nullptr) GTEST_SKIP() << "no vector reading on this processor";
  const std::string extremes[] = {
      "0", "-0", "9", "-9", "0.", "-0.", ".0", "-.0", "5.", ".5", "-.5", ".", "-", "", "--5", "+5",
      " 5", "5 ", "1.2.3", "1e5", "1E5", "12x", "0x1", "0X1", "-0.000", "12,5",
      // 15 digits: the most that are taken, with the point anywhere.
      "999999999999999", "-999999999999999", ".999999999999999", "999999999999999.",
      "9999999.99999999", "100000000000000", "0.000000000000001", "-0.00000000000001",
      "123456789012345", "1234567890.12345", "900719925474099.3", "00000000000001.5",
      // Just beyond: 16 digits or 17 bytes.
      "9007199254740993", "9007199254740992", "1234567890123456", ".1234567890123456",
      "000000000000001.5", "0000000000000000", "-1234567890.123456", "12345678901234.56",
      // The largest integers below 2^53 that are taken, and texts with bytes
      // that sit just beside the digits and the point.
      "562949953421311", "4503599627370.49", "/", ":", "-/", "1/2", "3:4", "5-", "-5-",
      // Long mantissas and fractions, 2^53 and beyond, exponents: all left to
      // the plain reading.
      "9007199254740991", "-9007199254740993", "123456789012345678", "1234567890123456789",
      "-999999999999999999", "0.1234567890123456789", "3.14159265358979323846264338327950288",
      "1e308", "1e309", "-1e-400", "123e400", "4.9e-324", "0.0000000000000000000001"};
  for (const std::string& text : extremes) expectSameAsPlain(*kernels, text);
}

TEST(ShortDecimalTest, RandomShortDecimalsReadAsThePlainReading) {
  const ShortDecimalKernels* const kernels = shortDecimalKernels();
  if (kernels == nullptr) GTEST_SKIP() << "no vector reading on this processor";
  std::mt19937_64 random(29);
  for (int digits = 1; digits <= 17; ++digits) {
    for (int point = -1; point <= digits; ++point) {
      for (int trial = 0; trial < 300; ++trial) {
        std::string text = trial % 2 == 0 ? "-" : "";
        for (int i = 0; i < digits; ++i) {
          if (i == point) text += '.';
          const int kind = trial % 5;
          text += kind == 0   ? '9'
                  : kind == 1 ? (i == 0 ? '1' : '0')
                  : kind == 2 ? '0'
                              : static_cast<char>('0' + random() % 10);
        }
        if (point == digits) text += '.';
        expectSameAsPlain(*kernels, text);
      }
    }
  }
}

}  // namespace
}  // namespace plenvik

/*
 * Holds the batch reader delimitedValues against two references: delimitedValue, field by field,
 * and the C library's strtod where the two are meant to agree. All texts go through one call, so
 * the kernel sees short, long, signed and malformed fields side by side.
 */
#include "values/field_values.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "values/delimited_value.h"
#include "values/leading_number.h"

namespace plenvik {
namespace {

// Comparing bits tells -0 from +0, and lets a NaN equal a NaN of the same bits; == does neither.
std::uint64_t bitsOf(double value) { return std::bit_cast<std::uint64_t>(value); }

// Every field gives what delimitedValue gives, zero tests and awkward texts
// among them; each text sits alone at the end of a buffer of its own size, so
// that a read beyond it shows under the sanitizers.
TEST(FieldValuesTest, FieldsReadAsOneByOne) {
  // The flag is set by hand, not by the zero test, so "-0" can be read both ways: +0 with the
  // flag, -0 without it. The digit runs lie on both sides of the 15 digits that readPlainDecimal
  // takes and of the 16 bytes of the vector path. "9007199254740993" is 2^53 + 1, which no double
  // holds; it rounds to 9007199254740992.
  const std::vector<std::pair<std::string, bool>> cases = {{"-0", true},
                                                           {"0.00", true},
                                                           {"-0", false},
                                                           {"6088.2", false},
                                                           {"-3552.84", false},
                                                           {"7x", false},
                                                           {"1e-400", false},
                                                           {"inf", false},
                                                           {"nan", false},
                                                           {"-.5e-3x", false},
                                                           {"", false},
                                                           {"0x1p-3", false},
                                                           {" 12", false},
                                                           {"123456789012345", false},
                                                           {"1234567890123456", false},
                                                           {"12345678901234567890.5", false},
                                                           {"-1", false},
                                                           {"12", false},
                                                           {"123", false},
                                                           {"1234", false},
                                                           {"12345678", false},
                                                           {"1.2345678", false},
                                                           {"9007199254740993", false},
                                                           {"-1234567890123456789", false},
                                                           {"1e309", false},
                                                           {"-1e-400", true},
                                                           {"4.9e-324", false},
                                                           {"0.1234567890123456789", false}};
  // Owns the bytes that the fields point into. When the vector grows it moves the pointers, not
  // the arrays, so the views stay valid.
  std::vector<std::unique_ptr<char[]>> buffers;
  std::vector<DelimitedField> fields;
  for (const auto& [text, readsAsZero] : cases) {
    // Has no room for a terminating zero, so the reader has to go by the view's length.
    buffers.push_back(std::make_unique<char[]>(text.size()));
    std::copy(text.begin(), text.end(), buffers.back().get());
    fields.push_back({std::string_view(buffers.back().get(), text.size()), readsAsZero});
  }
  std::vector<double> values(fields.size());
  delimitedValues(fields, values.data());
  for (std::size_t i = 0; i < fields.size(); ++i) {
    EXPECT_EQ(bitsOf(values[i]), bitsOf(delimitedValue(fields[i]))) << cases[i].first;
    // And strtod's value, wherever the zero test does not decide and
    // strtod finds a number; where it finds none, the field is missing.
    char* numberEnd = nullptr;
    // Reads from the std::string, since strtod needs the terminating zero that the buffers lack.
    const double strtodValue = std::strtod(cases[i].first.c_str(), &numberEnd);
    // strtod leaves the end at the start when it converts nothing, as for the empty text; its 0
    // then is no value to compare with.
    if (numberEnd == cases[i].first.c_str()) {
      EXPECT_TRUE(std::isnan(values[i])) << cases[i].first;
    } else if (!cases[i].second && !std::isnan(strtodValue)) {
      // Flagged fields are left out because they give +0 where strtod gives -0 for "-0", and NaNs
      // because their bits may differ between the two readers.
      EXPECT_EQ(bitsOf(values[i]), bitsOf(strtodValue)) << cases[i].first;
    }
  }
}

}  // namespace
}  // namespace plenvik

#include "values/field_values.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <ostream>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#if !defined(_WIN32)
#include <sys/mman.h>
#include <unistd.h>
#endif

#include "testing/test_support.h"
#include "values/delimited_value.h"
#include "values/frame_fields.h"
#include "values/leading_number.h"
#include "values/short_decimal.h"
#include "values/text_fields.h"
#include "values/zero_text.h"

namespace plenvik {
namespace {

// The fields of `text` into values[0..count), as readTextFields reads them:
// by words where kByWords, else byte by byte, the plain reading that the
// word reading is held against.
template <bool kByWords>
void textValues(std::string_view text, char delimiter, std::span<const std::string_view> zeroFields,
                double* values, std::size_t count) {
  readTextFields<kByWords>(text, delimiter, zeroFields, count,
                           [values](std::size_t field, double value) { values[field] = value; });
}

// Comparing bits tells -0 from +0, and lets a NaN equal a NaN of the same bits; == does neither.
std::uint64_t bitsOf(double value) { return std::bit_cast<std::uint64_t>(value); }

// Every frame field kernel that the build has and the processor runs.
std::vector<const FrameFieldKernels*> runnableFrameFieldKernels() {
  std::vector<const FrameFieldKernels*> kernels;
  if (frameFieldKernels() != nullptr) kernels.push_back(frameFieldKernels());
  return kernels;
}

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

// A text whose first byte follows, and whose last byte precedes, bytes that
// may not be read: a read outside it faults (where pages can be closed; on
// other systems it is a buffer of its own size, for the sanitizers).
class FencedText {
 public:
  // `atEnd`: the text ends at the closed bytes, else it begins after them.
  FencedText(std::string_view text, bool atEnd) {
#if !defined(_WIN32)
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    const std::size_t open = (text.size() + page - 1) / page * page + page;
    size_ = open + 2 * page;
    void* const mapped =
        mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) throw std::bad_alloc();
    base_ = static_cast<char*>(mapped);
    mprotect(base_, page, PROT_NONE);
    mprotect(base_ + page + open, page, PROT_NONE);
    char* const at = atEnd ? base_ + page + open - text.size() : base_ + page;
#else
    owned_ = std::make_unique<char[]>(text.size() + 1);
    char* const at = owned_.get() + (atEnd ? 0 : 1);
    (void)atEnd;
#endif
    if (!text.empty()) std::memcpy(at, text.data(), text.size());
    text_ = std::string_view(at, text.size());
  }
  ~FencedText() {
#if !defined(_WIN32)
    munmap(base_, size_);
#endif
  }
  FencedText(const FencedText&) = delete;
  FencedText& operator=(const FencedText&) = delete;

  std::string_view view() const { return text_; }
  // The text's bytes, to be written over in place.
  char* bytes() const { return const_cast<char*>(text_.data()); }

 private:
#if !defined(_WIN32)
  char* base_ = nullptr;
  std::size_t size_ = 0;
#else
  std::unique_ptr<char[]> owned_;
#endif
  std::string_view text_;
};

// A frame text at the start of the kFrameFieldsReach bytes a frame field
// kernel may read, the rest of them bytes that would read as numbers and
// delimiters, and closed bytes right after.
class ReachText {
 public:
  ReachText(std::string_view text, char delimiter)
      : fenced_(withFiller(text, delimiter), true), size_(text.size()) {}

  std::string_view view() const { return fenced_.view().substr(0, size_); }

 private:
  static std::string withFiller(std::string_view text, char delimiter) {
    std::string bytes(text);
    const std::string filler = std::string("9.5-7") + delimiter + "0";
    while (bytes.size() < kFrameFieldsReach) bytes += filler[bytes.size() % filler.size()];
    bytes.resize(std::max(kFrameFieldsReach, text.size()));
    return bytes;
  }

  FencedText fenced_;
  std::size_t size_;
};

struct TextValuesCase {
  std::string label;
  std::vector<std::string> frames;
  char delimiter = ',';
};

void PrintTo(const TextValuesCase& c, std::ostream* out) { *out << c.label; }

std::string printable(std::string_view text) {
  std::string shown;
  for (const char byte : text) {
    const auto code = static_cast<unsigned char>(byte);
    if (code >= 0x20 && code < 0x7F) {
      shown += byte;
    } else {
      constexpr char kHex[] = "0123456789ABCDEF";
      shown += "\\x";
      shown += kHex[code >> 4];
      shown += kHex[code & 15];
    }
  }
  return shown.size() > 200 ? shown.substr(0, 200) + "..." : shown;
}

// What every reading of a frame text must give: each field split out and read
// alone by delimitedValue, a field that the zero test calls zero as one that
// reads as zero, as the scan marks them.
struct SplitFrame {
  std::vector<DelimitedField> fields;
  std::vector<std::string_view> zeroFields;
};

SplitFrame splitFrame(std::string_view text, char delimiter) {
  SplitFrame frame;
  for (std::size_t begin = 0;;) {
    const std::size_t end = std::min(text.find(delimiter, begin), text.size());
    const std::string_view field = text.substr(begin, end - begin);
    frame.fields.push_back({field, isZeroNumberText(field)});
    if (frame.fields.back().readsAsZero) frame.zeroFields.push_back(field);
    if (end == text.size()) break;
    begin = end + 1;
  }
  return frame;
}

class TextValuesTest : public ::testing::TestWithParam<TextValuesCase> {};

// The word reading and the byte-by-byte one both give each field's
// delimitedValue bit for bit (and strtod's value where the zero test does not
// decide), with the text flush against unreadable bytes on either side.
TEST_P(TextValuesTest, GiveEachFieldsValueReadAlone) {
  const char delimiter = GetParam().delimiter;
  for (const std::string& frameText : GetParam().frames) {
    for (const bool atEnd : {true, false}) {
      const FencedText fenced(frameText, atEnd);
      const SplitFrame frame = splitFrame(fenced.view(), delimiter);
      const std::size_t count = frame.fields.size();
      std::vector<double> plain(count, 1.25);
      std::vector<double> words(count, 1.25);
      textValues<false>(fenced.view(), delimiter, frame.zeroFields, plain.data(), count);
      textValues<true>(fenced.view(), delimiter, frame.zeroFields, words.data(), count);
      // A frame field kernel where the frame is one it takes, the text at
      // the start of its reach.
      std::vector<double> kernelValues;
      for (const FrameFieldKernels* kernels : runnableFrameFieldKernels()) {
        if (frameText.size() > kFrameFieldsLongestText || count > kFrameFieldsMost || !atEnd) {
          continue;
        }
        const ReachText reach(frameText, delimiter);
        const SplitFrame reachFrame = splitFrame(reach.view(), delimiter);
        kernelValues.assign(kFrameFieldsMost, 1.25);
        kernels->read(reach.view(), delimiter, reachFrame.zeroFields, count, kernelValues.data());
        kernelValues.resize(count);
      }
      for (std::size_t i = 0; i < count; ++i) {
        const DelimitedField& field = frame.fields[i];
        const double expected = delimitedValue(field);
        const std::string shown = "field " + std::to_string(i) + " '" + printable(field.text) +
                                  "' of '" + printable(frameText) + (atEnd ? "' at the end" : "'");
        EXPECT_EQ(bitsOf(plain[i]), bitsOf(expected)) << "plain, " << shown;
        EXPECT_EQ(bitsOf(words[i]), bitsOf(expected)) << "words, " << shown;
        if (i < kernelValues.size()) {
          EXPECT_EQ(bitsOf(kernelValues[i]), bitsOf(expected)) << "kernel, " << shown;
        }
        const std::string alone(field.text);
        char* numberEnd = nullptr;
        const double strtodValue = std::strtod(alone.c_str(), &numberEnd);
        if (numberEnd == alone.c_str()) {
          EXPECT_TRUE(std::isnan(expected)) << shown;
        } else if (field.readsAsZero) {
          EXPECT_EQ(bitsOf(expected), bitsOf(0.0)) << shown;
        } else if (!std::isnan(strtodValue)) {
          EXPECT_EQ(bitsOf(expected), bitsOf(strtodValue)) << shown;
        }
      }
    }
  }
}

// The fields of one length: digits with the point at every place and none,
// with and without '-', 9s, a one and zeros, and random digits (seeded), each
// first, inside and last in a frame, and alone.
std::vector<std::string> fieldsOfLength(std::size_t length) {
  std::mt19937_64 random(1000 + length);
  std::vector<std::string> fields;
  for (int point = -1; point <= static_cast<int>(length); ++point) {
    for (int kind = 0; kind < 6; ++kind) {
      std::string field = kind % 2 == 0 ? "" : "-";
      for (std::size_t i = 0; i < length; ++i) {
        if (static_cast<int>(i) == point) field += '.';
        field += kind < 2   ? '9'
                 : kind < 4 ? (i == 0 ? '1' : '0')
                            : static_cast<char>('0' + random() % 10);
      }
      if (point == static_cast<int>(length)) field += '.';
      fields.push_back(field);
    }
  }
  return fields;
}

std::string joined(const std::vector<std::string>& fields, char delimiter) {
  std::string text;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) text += delimiter;
    text += fields[i];
  }
  return text;
}

std::vector<TextValuesCase> textValuesCases() {
  std::vector<TextValuesCase> cases;
  for (std::size_t length = 1; length <= 20; ++length) {
    const std::vector<std::string> fields = fieldsOfLength(length);
    TextValuesCase lengthCase{"digits_" + std::to_string(length), {joined(fields, ',')}};
    for (const std::string& field : fields) {
      lengthCase.frames.push_back(field);
      // Built piece by piece: GCC 12 warns (-Wrestrict), falsely, of
      // "literal" + std::string.
      std::string after = "1,";
      after += field;
      lengthCase.frames.push_back(after);
      std::string before = field;
      before += ",7";
      lengthCase.frames.push_back(before);
    }
    cases.push_back(std::move(lengthCase));
  }
  const std::vector<std::string> awkward{"+5",
                                         "+.5",
                                         "+-1",
                                         "-+1",
                                         "--5",
                                         " 5",
                                         "5 ",
                                         "\t5",
                                         "5\t",
                                         "\v-3",
                                         "\f1",
                                         "\n2",
                                         "\r3",
                                         "1e5",
                                         "1E5",
                                         "1e",
                                         "1e+",
                                         "1e-400",
                                         "7e400",
                                         "-2.5e+3",
                                         ".5e-3x",
                                         "inf",
                                         "-inf",
                                         "Infinity",
                                         "infx",
                                         "nan",
                                         "-NaN",
                                         "nan(123)",
                                         "NAN(",
                                         "0x10",
                                         "0X1p4",
                                         "-0x1.8",
                                         "0x",
                                         "0xg",
                                         "0x.8p1",
                                         "1,5",
                                         "12x",
                                         "3.5.6",
                                         "1-2",
                                         "-",
                                         ".",
                                         "-.",
                                         "..",
                                         "",
                                         "*4B",
                                         "abc",
                                         "N",
                                         "0",
                                         "-0",
                                         "0.0",
                                         "-0.000",
                                         "000",
                                         ".0",
                                         "-.0",
                                         "0.",
                                         "00000000000000000",
                                         "0e5",
                                         "\xFF",
                                         "5\xFF",
                                         "\xFF"
                                         "5",
                                         std::string("1\0"
                                                     "2",
                                                     3),
                                         "\x80",
                                         "9\x3A",
                                         "/",
                                         ":",
                                         "5/",
                                         "5:"};
  cases.push_back({"awkward", {joined(awkward, ','), joined(awkward, ';')}});
  cases.push_back({"awkward_semicolons", {joined(awkward, ';')}, ';'});
  // 15, 16 and 17 significant digits, halfway cases and the ends of the
  // doubles: past 15 digits the plain reading takes over.
  const std::vector<std::string> rounding{"0.1",
                                          "0.2",
                                          "0.3",
                                          "1.005",
                                          "2.675",
                                          "4.35",
                                          "0.30000000000000004",
                                          "123456789012345",
                                          "-123456789012345",
                                          "999999999999999",
                                          "999999999999999.",
                                          ".999999999999999",
                                          "9999999999999999",
                                          "1234567890123456",
                                          "12345678901234567",
                                          "9007199254740991",
                                          "9007199254740992",
                                          "9007199254740993",
                                          "9007199254740993.0",
                                          "900719925474099.3",
                                          "4503599627370495.5",
                                          "4503599627370496.5",
                                          "0.000000000000001",
                                          "0.0000000000000001",
                                          "1.00000000000000011102230246251565404",
                                          "2.2250738585072014e-308",
                                          "4.9e-324",
                                          "1.7976931348623157e308",
                                          "1.7976931348623159e308",
                                          "562949953421311",
                                          "4503599627370.49",
                                          "8.5000000000000001",
                                          "0.1000000000000000055511151231257827",
                                          std::string(400, '1'),
                                          "0." + std::string(400, '0') + "1"};
  cases.push_back({"rounding", {joined(rounding, ',')}});
  TextValuesCase empties{"empty_fields",
                         {"", ",", ",,", ",,,,,,,,,,,,,,,,,,,,,,,", "1,", ",1", "1,,2"}};
  cases.push_back(empties);
  // All 0xFF: no delimiter at all, or the delimiter itself.
  TextValuesCase allFf{"all_0xFF", {}};
  TextValuesCase ffDelimiter{"all_0xFF_delimiter", {}, '\xFF'};
  for (std::size_t length = 0; length <= 70; ++length) {
    allFf.frames.emplace_back(length, '\xFF');
    ffDelimiter.frames.emplace_back(length, '\xFF');
  }
  allFf.frames.push_back(std::string(31, '\xFF') + "," + std::string(33, '\xFF'));
  ffDelimiter.frames.push_back(
      "6088.2\xFF-7293.0\xFF\xFF"
      "5");
  cases.push_back(std::move(allFf));
  cases.push_back(std::move(ffDelimiter));
  // Random fields (seeded) of the bytes that matter, with several delimiters.
  std::mt19937_64 random(20270103);
  const std::string alphabet = "0123456789012345678901234567890123456789..--+eEx \tn,;|\xFF";
  for (const char delimiter : {',', ';', '|', '\t'}) {
    TextValuesCase randomCase{
        "random_" + std::to_string(static_cast<int>(delimiter)), {}, delimiter};
    for (int frame = 0; frame < 300; ++frame) {
      std::string text;
      for (std::size_t fields = 1 + random() % 12; fields > 0; --fields) {
        for (std::size_t length = random() % 19; length > 0; --length) {
          const char byte = alphabet[random() % alphabet.size()];
          text += byte == delimiter ? '7' : byte;
        }
        if (fields > 1) text += delimiter;
      }
      randomCase.frames.push_back(std::move(text));
    }
    cases.push_back(std::move(randomCase));
  }
  // The longest frames: 1024 fields, many of them long, up to the 4 MiB a
  // frame may hold.
  std::vector<std::string> many;
  for (std::size_t field = 0; field < 1024; ++field) {
    std::string text;
    if (field % 3 == 0) {
      text = std::to_string(field);
      text += '.';
      text += std::to_string(field * 7);
    } else if (field % 3 == 1) {
      text = '-';
      text += std::to_string(field * 1000003);
    } else {
      text.assign(4000, static_cast<char>('1' + field % 9));
    }
    many.push_back(std::move(text));
  }
  // The frames at a frame field kernel's bounds: texts of 63 to 65 bytes
  // (one word of delimiter bits or two) and of 127 to 129, delimiters on
  // either side of byte 64, 32 and 33 fields, zero fields and long ones in
  // every lane.
  TextValuesCase kernelBounds{"kernel_bounds", {}};
  for (const std::size_t size : {std::size_t{8}, std::size_t{63}, std::size_t{64}, std::size_t{65},
                                 std::size_t{127}, std::size_t{128}, std::size_t{129}}) {
    std::string numbers;
    for (std::size_t field = 0; numbers.size() < size; ++field) {
      if (!numbers.empty()) numbers += ',';
      numbers += field % 4 == 0   ? "-0.00"
                 : field % 4 == 1 ? "12345678"
                 : field % 4 == 2 ? "-9.99"
                                  : "0";
    }
    numbers.resize(size);
    kernelBounds.frames.push_back(numbers);
    kernelBounds.frames.emplace_back(size, '5');
  }
  for (const std::size_t fields : {std::size_t{31}, std::size_t{32}, std::size_t{33}}) {
    std::vector<std::string> many(fields, "-1.5");
    for (std::size_t field = 0; field < fields; field += 3) many[field] = "0.0";
    kernelBounds.frames.push_back(joined(many, ','));
    kernelBounds.frames.push_back(std::string(fields - 1, ','));
  }
  kernelBounds.frames.push_back("123456789,-12345678,-1234567.,.1234567,-.1234567,1.2.3,--1,1-");
  for (const std::size_t at : {std::size_t{62}, std::size_t{63}, std::size_t{64}}) {
    std::string text;
    while (text.size() + 8 <= at) text += "-0.0025,";
    text.append(at - text.size(), '3');
    kernelBounds.frames.push_back(text + ",-0.25,0");
    kernelBounds.frames.push_back(text + ",");
    kernelBounds.frames.push_back(text);
  }
  cases.push_back(std::move(kernelBounds));
  cases.push_back(
      {"longest",
       {joined(many, ','), std::string((std::size_t{4} << 20) - 16, '7'), std::string(1023, ',')}});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Frames, TextValuesTest, ::testing::ValuesIn(textValuesCases()),
                         testing::CaseLabel());

// Room for fewer values than fields: only those are read; room for more: the
// fields the text lacks are NaN, as empty ones. The word and the plain
// reading agree.
TEST(TextValuesTest, ValuesAsManyAsThereIsRoomFor) {
  const FencedText fenced("1.5,-2,3.25,4,5", true);
  const double kUntouched = 1.25;
  for (std::size_t room = 0; room <= 8; ++room) {
    std::vector<double> plain(room + 1, kUntouched);
    std::vector<double> words(room + 1, kUntouched);
    textValues<false>(fenced.view(), ',', {}, plain.data(), room);
    textValues<true>(fenced.view(), ',', {}, words.data(), room);
    const double expected[] = {1.5, -2.0, 3.25, 4.0, 5.0};
    for (std::size_t i = 0; i < room; ++i) {
      if (i < 5) {
        EXPECT_EQ(plain[i], expected[i]) << room << " " << i;
      } else {
        EXPECT_TRUE(std::isnan(plain[i])) << room << " " << i;
      }
      EXPECT_EQ(bitsOf(words[i]), bitsOf(plain[i])) << room << " " << i;
    }
    EXPECT_EQ(plain[room], kUntouched) << room;
    EXPECT_EQ(words[room], kUntouched) << room;
    for (const FrameFieldKernels* kernels : runnableFrameFieldKernels()) {
      const ReachText reach(fenced.view(), ',');
      std::vector<double> fast(kFrameFieldsMost, kUntouched);
      kernels->read(reach.view(), ',', {}, room, fast.data());
      for (std::size_t i = 0; i < room; ++i) {
        EXPECT_EQ(bitsOf(fast[i]), bitsOf(plain[i])) << "kernel " << room << " " << i;
      }
    }
  }
}

struct WordFieldCase {
  std::string label;
  std::string alphabet;  // every text of these bytes, of every length up to `longest`
  std::size_t longest;
  char delimiter = ',';
};

void PrintTo(const WordFieldCase& c, std::ostream* out) { *out << c.label; }

class WordFieldTest : public ::testing::TestWithParam<WordFieldCase> {};

// Every short text of the alphabet, at the start of 16 bytes of text and
// flush against the closed bytes at its end: readWordField reads what
// readPlainField reads, to the same end and the same bits, wherever the
// field fits one word (a '-', then at most 7 digits and point), and nothing
// else.
TEST_P(WordFieldTest, ReadsWhatThePlainReadingReads) {
  const WordFieldCase& param = GetParam();
  const char filler[] = "12345678,9012345";
  for (const bool atEnd : {true, false}) {
    const FencedText fenced(std::string_view(filler, 16), atEnd);
    char* const text = fenced.bytes();
    const char* const end = text + 16;
    std::string field;
    std::vector<std::size_t> digits;
    for (std::size_t length = 1; length <= param.longest; ++length) {
      digits.assign(length, 0);
      for (bool more = true; more;) {
        field.clear();
        for (const std::size_t digit : digits) field += param.alphabet[digit];
        std::memcpy(text, filler, 16);
        char* const start = atEnd ? text + 16 - length : text;
        std::memcpy(start, field.data(), length);
        const char* plainCursor = start;
        const char* wordCursor = start;
        double plainValue = 1.25;
        double wordValue = 1.25;
        const bool plain = readPlainField(plainCursor, end, param.delimiter, plainValue);
        const bool word = readWordField(wordCursor, text, end, param.delimiter, wordValue);
        const std::size_t sign = field[0] == '-' ? 1 : 0;
        const std::size_t read = static_cast<std::size_t>(plainCursor - start);
        // Built piece by piece: GCC 12 warns (-Wrestrict), falsely, of
        // "literal" + std::string.
        std::string shown = printable(field);
        shown += atEnd ? "' at the end" : "' first";
        shown.insert(shown.begin(), '\'');
        if (word) {
          ASSERT_TRUE(plain) << shown;
          EXPECT_EQ(wordCursor, plainCursor) << shown;
          EXPECT_EQ(bitsOf(wordValue), bitsOf(plainValue)) << shown;
        } else {
          EXPECT_EQ(wordCursor, start) << shown;
          EXPECT_EQ(wordValue, 1.25) << shown;
          EXPECT_FALSE(plain && read - sign <= 7) << shown;
        }
        std::size_t place = 0;
        while (place < length && ++digits[place] == param.alphabet.size()) digits[place++] = 0;
        more = place < length;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Texts, WordFieldTest,
                         ::testing::Values(WordFieldCase{"digits_points_signs", "09.-,", 8},
                                           WordFieldCase{"neighbours_of_digits", "05./:,-\xFF", 6},
                                           WordFieldCase{"zero_bytes", std::string("1.\0,-", 5), 7},
                                           WordFieldCase{"zero_byte_delimiter",
                                                         std::string("7.\0,-", 5), 7, '\0'},
                                           WordFieldCase{"point_delimiter", "3.-,e", 7, '.'},
                                           WordFieldCase{"sign_delimiter", "8.-,+", 7, '-'}),
                         testing::CaseLabel());

// Every short text of the alphabet as a field of a frame, in lanes 0, 3 and
// 5 of a frame field kernel, the frame at the start of the kernel's reach:
// each field of the frame gets the value it has read alone, bit for bit.
TEST_P(WordFieldTest, FrameKernelsReadEachFieldAsAlone) {
  const WordFieldCase& param = GetParam();
  const std::string delimiter(1, param.delimiter);
  for (const FrameFieldKernels* kernels : runnableFrameFieldKernels()) {
    const FencedText fenced(std::string(kFrameFieldsReach, '7'), true);
    char* const bytes = fenced.bytes();
    std::string field;
    std::vector<std::size_t> digits;
    std::vector<double> values(kFrameFieldsMost);
    for (std::size_t length = 1; length <= param.longest; ++length) {
      digits.assign(length, 0);
      for (bool more = true; more;) {
        field.clear();
        for (const std::size_t digit : digits) field += param.alphabet[digit];
        for (const std::size_t lane : {0, 3, 5}) {
          std::string frame;
          for (std::size_t other = 0; other < 6; ++other) {
            if (other > 0) frame += delimiter;
            frame += other == lane ? field : other % 2 == 0 ? "-31.5" : "0.0";
          }
          std::memcpy(bytes, frame.data(), frame.size());
          const std::string_view text(bytes, frame.size());
          const SplitFrame split = splitFrame(text, param.delimiter);
          if (split.fields.size() > kFrameFieldsMost) continue;
          std::fill(values.begin(), values.end(), 1.25);
          kernels->read(text, param.delimiter, split.zeroFields, split.fields.size(),
                        values.data());
          for (std::size_t i = 0; i < split.fields.size(); ++i) {
            ASSERT_EQ(bitsOf(values[i]), bitsOf(delimitedValue(split.fields[i])))
                << "field " << i << " of '" << printable(frame) << "'";
          }
          // What the frame leaves of the reach is filler again.
          std::memset(bytes, '7', frame.size());
        }
        std::size_t place = 0;
        while (place < length && ++digits[place] == param.alphabet.size()) digits[place++] = 0;
        more = place < length;
      }
    }
  }
}

// A text of fewer than 8 bytes is never read as a word, whose load would
// leave it.
TEST(WordFieldTest, TextShorterThanAWordIsLeftToThePlainReading) {
  for (std::size_t length = 1; length < 8; ++length) {
    const FencedText fenced(std::string(length, '4'), true);
    const char* cursor = fenced.view().data();
    double value = 1.25;
    EXPECT_FALSE(readWordField(cursor, fenced.view().data(),
                               fenced.view().data() + fenced.view().size(), ',', value))
        << length;
    EXPECT_EQ(cursor, fenced.view().data()) << length;
  }
}

}  // namespace
}  // namespace plenvik

// A frame given as one text reaches every receiver as the same fields, and
// the column text makes the same line of it either way.
#include "delimited/delimited_frame_receiver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "delimited/delimited_lines.h"

namespace plenvik {
namespace {

// A receiver that keeps the fields of the last frame.
class FieldKeeper final : public DelimitedFrameReceiver {
 public:
  void delimitedFrame(std::span<const DelimitedField> fields, std::uint64_t position) override {
    kept.assign(fields.begin(), fields.end());
    keptPosition = position;
  }
  bool failed() const override { return false; }

  std::vector<DelimitedField> kept;
  std::uint64_t keptPosition = 0;
};

struct RandomFrame {
  std::string text;
  std::vector<DelimitedField> fields;  // views into text
  std::vector<std::string_view> zeroFields;
};

// Fields of 0 to 40 bytes (empty ones, "0.0" itself and runs longer than a
// vector among them), joined by `delimiter`, a third of them zero.
RandomFrame randomFrame(std::mt19937_64& random, char delimiter) {
  static const std::vector<std::string> samples{"",         "0.0",   "0",   "12.5",
                                                "\xFF\xFF", "-0.00", "abc", std::string(40, '7')};
  std::vector<std::string> texts(1 + random() % 30);
  for (std::string& text : texts) {
    text = samples[random() % samples.size()];
    // The other delimiter's byte is ordinary text.
    std::replace(text.begin(), text.end(), delimiter, delimiter == ',' ? '\xFF' : ',');
  }
  RandomFrame frame;
  for (std::size_t index = 0; index < texts.size(); ++index) {
    if (index > 0) frame.text += delimiter;
    frame.text += texts[index];
  }
  std::size_t at = 0;
  for (const std::string& text : texts) {
    const std::string_view field(frame.text.data() + at, text.size());
    const bool zero = random() % 3 == 0;
    frame.fields.push_back({field, zero});
    if (zero) frame.zeroFields.push_back(field);
    at += text.size() + 1;
  }
  return frame;
}

TEST(DelimitedFramesTest, ATextSplitsIntoItsFieldsAndVerdicts) {
  std::mt19937_64 random(17);
  for (int round = 0; round < 2000; ++round) {
    const char delimiter = round % 2 == 0 ? ',' : '\xFF';
    const RandomFrame frame = randomFrame(random, delimiter);
    FieldKeeper sink;
    sink.delimitedText({frame.text, delimiter, frame.fields.size(), frame.zeroFields},
                       std::uint64_t{1} << 40);
    ASSERT_EQ(sink.kept.size(), frame.fields.size());
    EXPECT_EQ(sink.keptPosition, std::uint64_t{1} << 40);
    for (std::size_t index = 0; index < frame.fields.size(); ++index) {
      EXPECT_EQ(sink.kept[index].text.data(), frame.fields[index].text.data());
      EXPECT_EQ(sink.kept[index].text.size(), frame.fields[index].text.size());
      EXPECT_EQ(sink.kept[index].readsAsZero, frame.fields[index].readsAsZero);
    }
  }
}

TEST(DelimitedFramesTest, TheColumnTextOfATextIsTheLineOfItsFields) {
  std::mt19937_64 random(23);
  for (int round = 0; round < 2000; ++round) {
    const char delimiter = round % 2 == 0 ? ',' : '\xFF';
    const RandomFrame frame = randomFrame(random, delimiter);
    std::string expected(longestDelimitedLine(frame.fields), '\0');
    expected.resize(writeDelimitedLine(frame.fields, expected.data()));
    const DelimitedFrameText text{frame.text, delimiter, frame.fields.size(), frame.zeroFields};
    std::string actual(longestDelimitedLine(text), '\0');
    actual.resize(writeDelimitedLine(text, actual.data()));
    ASSERT_EQ(actual, expected) << "round " << round;
  }
}

// Where bytes may be read past the text, the line is copied in whole vectors:
// the same line, whatever those bytes hold (delimiters, zeros), whatever the
// text's length, and no byte read past them nor written past the room asked
// for (the buffers are exactly that long, for the sanitizers to see).
TEST(DelimitedFramesTest, TheLineIsTheSameWhateverMayBeReadPastTheText) {
  std::mt19937_64 random(29);
  for (int round = 0; round < 3000; ++round) {
    const char delimiter = round % 2 == 0 ? ',' : '\xFF';
    const RandomFrame frame = randomFrame(random, delimiter);
    std::string expected(longestDelimitedLine(frame.fields), '\0');
    expected.resize(writeDelimitedLine(frame.fields, expected.data()));
    for (const std::size_t readableAfter :
         {std::size_t{0}, std::size_t{63}, std::size_t{64}, std::size_t{65}, std::size_t{200}}) {
      std::vector<char> bytes(frame.text.size() + readableAfter);
      std::copy(frame.text.begin(), frame.text.end(), bytes.begin());
      for (std::size_t at = frame.text.size(); at < bytes.size(); ++at) {
        bytes[at] = random() % 2 == 0 ? delimiter : '0';
      }
      // The same fields, moved to the copy.
      std::vector<std::string_view> zeroFields;
      for (const std::string_view field : frame.zeroFields) {
        zeroFields.emplace_back(bytes.data() + (field.data() - frame.text.data()), field.size());
      }
      const DelimitedFrameText text{std::string_view(bytes.data(), frame.text.size()), delimiter,
                                    frame.fields.size(), zeroFields, readableAfter};
      std::vector<char> room(longestDelimitedLine(text));
      const std::size_t length = writeDelimitedLine(text, room.data());
      ASSERT_EQ(std::string_view(room.data(), length), expected)
          << "round " << round << ", " << readableAfter << " bytes readable after the text";
    }
  }
}

}  // namespace
}  // namespace plenvik

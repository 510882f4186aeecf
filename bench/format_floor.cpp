// The formatting floor of the binary benchmark: decodes every frame of a
// binary benchmark log into memory first (untimed), then times only turning
// the values into text with std::to_chars, as plenvik's lines would hold
// them, into a buffer that is never written out.
//
//   format_floor LOG   ->   prints "<seconds> <bytes of text>"
#include <bit>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Values occupy bytes 6 to 29 of a frame; the six bytes in front and the two behind are stepped
// over unread.
constexpr std::size_t kFrameLength = 32;

// Shifts bytes in from the most significant end, so 0x01 0x02 gives 258. The result is
// zero-extended; signed fields get their sign from the caller's narrowing cast, where 0xFFFF
// becomes -1.
std::uint64_t bigEndian(const unsigned char* bytes, int width) {
  std::uint64_t value = 0;
  for (int index = 0; index < width; ++index) value = (value << 8) | bytes[index];
  return value;
}

struct Values {
  std::int16_t roll;
  std::uint16_t heading;
  std::int32_t depth;
  std::uint32_t ticks;
  float temperature;
  double pressure;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: format_floor LOG\n", stderr);
    return 2;
  }
  std::ifstream file(argv[1], std::ios::binary);
  const std::string log((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::vector<Values> frames;
  // The strict comparison wants one byte after the frame, the same condition convertBinaryFrames
  // sets: a log of exactly 64 bytes yields one frame, not two.
  for (std::size_t at = 0; at + kFrameLength < log.size(); at += kFrameLength) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(log.data() + at);
    frames.push_back({static_cast<std::int16_t>(bigEndian(bytes + 6, 2)),
                      static_cast<std::uint16_t>(bigEndian(bytes + 8, 2)),
                      static_cast<std::int32_t>(bigEndian(bytes + 10, 4)),
                      static_cast<std::uint32_t>(bigEndian(bytes + 14, 4)),
                      std::bit_cast<float>(static_cast<std::uint32_t>(bigEndian(bytes + 18, 4))),
                      std::bit_cast<double>(bigEndian(bytes + 22, 8))});
  }
  // Allocated and zero-filled before the clock starts, so the timed loop does no allocation.
  std::string text(frames.size() * 128, '\0');
  const auto start = std::chrono::steady_clock::now();
  char* cursor = text.data();
  char* const end = text.data() + text.size();
  const auto blank = [&] { *cursor++ = ' '; };
  for (const Values& v : frames) {
    // The comma operator finishes assigning cursor before blank() runs; blank holds cursor by
    // reference and so writes directly behind the number.
    cursor = std::to_chars(cursor, end, v.roll).ptr, blank();
    cursor = std::to_chars(cursor, end, v.heading).ptr, blank();
    cursor = std::to_chars(cursor, end, v.depth).ptr, blank();
    cursor = std::to_chars(cursor, end, v.ticks).ptr, blank();
    // Widening a float to double is exact, so the six decimals are those of the stored value.
    cursor =
        std::to_chars(cursor, end, static_cast<double>(v.temperature), std::chars_format::fixed, 6)
            .ptr,
    blank();
    cursor = std::to_chars(cursor, end, v.pressure, std::chars_format::fixed, 6).ptr, blank();
    *cursor++ = '0', *cursor++ = '.', *cursor++ = '0', blank();
    *cursor++ = '\r', *cursor++ = '\n';
  }
  // The clock is read before printf, which keeps the report itself out of the measured time.
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%.3f %zu\n", seconds, static_cast<std::size_t>(cursor - text.data()));
  return 0;
}

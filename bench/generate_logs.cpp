// Writes large raw logs of the two benchmark instruments.
//
//   generate_logs binary|delimited OUTPUT SIZE
//
// SIZE: megabytes (10^6 bytes), or with a suffix M or G mebibytes or
// gibibytes (64M, 256M, 1G); the log is that size or up to a MiB more, and
// ends with a whole frame.
// binary: frames of the layout in bench/binary.def, values of every type,
//   a valid checksum byte, frames back to back.
// delimited: NMEA-like frames of eight numeric fields (some zero) as in
//   bench/delimited.def, with a line of junk between some frames.
// The values come from a fixed-seed generator, so every run writes the same
// bytes.
#include <array>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <string_view>

namespace {

void putBigEndian(std::string& out, std::uint64_t value, int width) {
  for (int shift = (width - 1) * 8; shift >= 0; shift -= 8) {
    out.push_back(static_cast<char>((value >> shift) & 0xFF));
  }
}

void binaryFrame(std::mt19937_64& random, std::string& out) {
  const std::size_t start = out.size();
  out += "$BIN01";
  const std::uint64_t bits = random();
  putBigEndian(out, static_cast<std::uint16_t>(static_cast<std::int16_t>(bits % 20001) - 10000), 2);
  putBigEndian(out, (bits >> 16) & 0xFFFF, 2);
  putBigEndian(
      out, static_cast<std::uint32_t>(static_cast<std::int32_t>(random() % 2000001) - 1000000), 4);
  putBigEndian(out, random() & 0xFFFFFFFF, 4);
  const float temperature = static_cast<float>(random() % 100000) / 1000.0f - 20.0f;
  putBigEndian(out, std::bit_cast<std::uint32_t>(temperature), 4);
  const double pressure = 95000.0 + static_cast<double>(random() % 10000000) / 1000.0;
  putBigEndian(out, std::bit_cast<std::uint64_t>(pressure), 8);
  out.push_back(static_cast<char>(random() & 0x7F));  // a status byte, not decoded
  unsigned sum = 0;
  for (std::size_t at = start; at < out.size(); ++at) sum += static_cast<unsigned char>(out[at]);
  out.push_back(static_cast<char>((0u - sum) & 0xFF));
}

void appendNumber(std::string& out, double value, int decimals) {
  char text[64];
  const auto result =
      std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
  out.append(text, result.ptr);
}

void delimitedFrame(std::mt19937_64& random, std::string& out) {
  if (random() % 10 == 0) out += "$GPTXT,01,01,02,ANTENNA OK*35\r\n";  // junk between frames
  out += "$WXDAT";
  for (int field = 0; field < 8; ++field) {
    out += ',';
    const std::uint64_t draw = random();
    if (draw % 6 == 0) {
      out += field % 2 == 0 ? "0" : "0.00";
    } else {
      appendNumber(out,
                   static_cast<double>(static_cast<std::int64_t>(draw % 2000000) - 1000000) / 100.0,
                   field % 3 == 0 ? 1 : 2);
    }
  }
  out += "\r\n";
}

// SIZE as above in bytes, or 0 when it is no size.
std::uint64_t sizeInBytes(std::string_view text) {
  std::uint64_t count = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), count);
  if (error != std::errc{} || count == 0 || count > (1ull << 20)) return 0;
  const std::string_view suffix(end, text.data() + text.size() - end);
  if (suffix.empty()) return count * 1000000ull;
  if (suffix == "M") return count << 20;
  if (suffix == "G") return count << 30;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fputs("usage: generate_logs binary|delimited OUTPUT SIZE (megabytes, or 64M, 1G)\n",
               stderr);
    return 2;
  }
  const std::string_view kind = argv[1];
  if (kind != "binary" && kind != "delimited") {
    std::fputs("generate_logs: the kind is binary or delimited\n", stderr);
    return 2;
  }
  const std::uint64_t target = sizeInBytes(argv[3]);
  if (target == 0) {
    std::fputs("generate_logs: the size is a count of megabytes, or of MiB or GiB with M or G\n",
               stderr);
    return 2;
  }
  std::FILE* file = std::fopen(argv[2], "wb");
  if (file == nullptr) {
    std::perror(argv[2]);
    return 1;
  }
  std::mt19937_64 random(20261213);
  std::string chunk;
  std::uint64_t written = 0;
  while (written < target) {
    chunk.clear();
    while (chunk.size() < (1u << 20)) {
      if (kind == "binary") {
        binaryFrame(random, chunk);
      } else {
        delimitedFrame(random, chunk);
      }
    }
    if (std::fwrite(chunk.data(), 1, chunk.size(), file) != chunk.size()) {
      std::perror(argv[2]);
      return 1;
    }
    written += chunk.size();
  }
  return std::fclose(file) == 0 ? 0 : 1;
}

// How an instrument definition is cut into lines and tokens: shared by the
// reader that fills the field table and by anything that looks at a
// definition the same way (the command line's warnings).
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string_view>

namespace plenvik {

// A longer line is taken as several, as a fixed line buffer read with fgets
// would split it; a shorter one (its line end included) is passed over.
inline constexpr std::size_t kMaxDefinitionPiece = 1021;
inline constexpr std::size_t kMinDefinitionLineLength = 14;
inline constexpr std::size_t kDefinitionTokenCount = 7;

using DefinitionTokens = std::array<std::string_view, kDefinitionTokenCount>;

bool isFieldKind(std::string_view token);      // "NONE", "COUNT" or "OPTIC2"
bool isRateLine(std::string_view firstToken);  // "RATE" or "DATARATE"

// Splits at the first six blanks; the seventh token is the rest of the line
// without its line end. Nothing when the line has fewer than six blanks.
std::optional<DefinitionTokens> splitDefinitionTokens(std::string_view line);

// The tokens of `line` when the reader takes it as a record: at least
// kMinDefinitionLineLength characters, seven tokens, the seventh a field kind
// and the first not a rate line. Nothing otherwise.
std::optional<DefinitionTokens> recordTokens(std::string_view line);

// Calls visit(lineNumber, line, zeroByteAt) for each piece of a definition,
// in order: pieces end after a line feed or at kMaxDefinitionPiece
// characters, as fgets reads them; `line` is cut at the first zero byte and at
// `commentCharacter`, and keeps its line end. `lineNumber` (from 1) is the
// line the piece starts on. `zeroByteAt` is the piece's first zero byte, when
// one cut the line before any comment; std::string_view::npos otherwise.
// `nextByte()` gives the next byte as an unsigned char, or EOF at the end (a
// read error ends reading like EOF); a source with readPiece
// (DefinitionStreamBytes) is asked for whole pieces instead. `line` is valid
// only during the call.
template <typename NextByte, typename Visit>
void forEachDefinitionLine(NextByte&& nextByte, char commentCharacter, Visit visit) {
  std::array<char, kMaxDefinitionPiece> piece;
  std::int64_t lineNumber = 1;
  for (;;) {
    std::size_t length = 0;
    bool endsLine = false;
    if constexpr (requires { nextByte.readPiece(piece.data(), piece.size(), endsLine); }) {
      length = nextByte.readPiece(piece.data(), piece.size(), endsLine);
    } else {
      while (length < piece.size()) {
        const int byte = nextByte();
        if (byte == EOF) break;
        piece[length++] = static_cast<char>(byte);
        if (byte == '\n') {
          endsLine = true;
          break;
        }
      }
    }
    if (length == 0) return;
    std::string_view line(piece.data(), length);
    line = line.substr(0, line.find(commentCharacter));
    const std::size_t zeroByteAt = line.find('\0');
    line = line.substr(0, zeroByteAt);
    visit(lineNumber, line, zeroByteAt);
    if (endsLine) ++lineNumber;
  }
}

// A `nextByte` for forEachDefinitionLine that reads `stream` in chunks
// rather than with a call, and a lock of the stream, per byte; what it gives
// is what std::fgetc would give, and like the line loop it reads on to the
// end (or to a read error, which ends it as the end does).
class DefinitionStreamBytes {
 public:
  explicit DefinitionStreamBytes(std::FILE* stream) : stream_(stream) {}
  DefinitionStreamBytes(const DefinitionStreamBytes&) = delete;
  DefinitionStreamBytes& operator=(const DefinitionStreamBytes&) = delete;

  int operator()() {
    if (next_ == end_ && !refill()) return EOF;
    return static_cast<unsigned char>(buffer_[next_++]);
  }

  // Copies the next bytes to `piece`, up to and including a line feed and at
  // most `room` of them, and returns how many (0 at the end); `endsLine`
  // tells whether a line feed ended them. The bytes are those that as many
  // calls of operator() would give. The line feed is searched for by the C
  // library: a comparison per byte costs a fuzzed build a hook per byte.
  std::size_t readPiece(char* piece, std::size_t room, bool& endsLine) {
    std::size_t length = 0;
    endsLine = false;
    while (length < room && (next_ < end_ || refill())) {
      const char* const from = buffer_.data() + next_;
      const std::size_t most = std::min(room - length, end_ - next_);
      const void* const lineFeed = std::memchr(from, '\n', most);
      const std::size_t taken =
          lineFeed ? static_cast<std::size_t>(static_cast<const char*>(lineFeed) - from) + 1 : most;
      std::memcpy(piece + length, from, taken);
      length += taken;
      next_ += taken;
      if (lineFeed) {
        endsLine = true;
        break;
      }
    }
    return length;
  }

 private:
  // Reads the next chunk; false when nothing more comes.
  bool refill() {
    if (ended_) return false;
    end_ = std::fread(buffer_.data(), 1, buffer_.size(), stream_);
    next_ = 0;
    ended_ = end_ < buffer_.size();
    return end_ > 0;
  }

  std::FILE* stream_;
  std::array<char, 4096> buffer_;
  std::size_t next_ = 0;
  std::size_t end_ = 0;
  bool ended_ = false;
};

}  // namespace plenvik

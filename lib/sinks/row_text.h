// Rows of typed values as lines of column text: what the text sink writes for
// binary frames, and what the workers of a binary conversion write for it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "plenvik/description.h"
#include "plenvik/row_block.h"

namespace plenvik {

// Every field column followed by one blank, each value in exactly the text
// that the C format of its class gives ("%hhd", "%hd", "%d", "%lld", their
// unsigned counterparts, "%f"), "0.0" for a column that is not decoded or
// whose description says zeroText; every line ends in CR LF.
class RowText {
 public:
  explicit RowText(const Description& description);

  // The longest line that one row can give: at most 1023 fields of the
  // longest number text.
  std::size_t longestLine() const { return longestLine_; }

  // Writes the lines of `block`'s rows in order: each into the room that
  // `reserve(longestLine())` returns, then `commit(length)` with its length.
  // The block's field columns come first, as the description's do.
  template <typename Reserve, typename Commit>
  void writeLines(const RowBlock& block, Reserve reserve, Commit commit) {
    startAt(block);
    for (std::size_t row = 0; row < block.rows(); ++row) commit(writeLine(reserve(longestLine_)));
  }

 private:
  enum class Format : std::uint8_t {
    kInt8,
    kUInt8,
    kInt16,
    kUInt16,
    kInt32,
    kUInt32,
    kInt64,
    kUInt64,
    kSingle,
    kDouble,
    kZero,  // "0.0", passing over the column's values
  };
  struct ColumnFormat {
    Format format;
    std::uint8_t valueBytes;
  };

  void startAt(const RowBlock& block);
  // Writes the next row's line at `line` and returns its length.
  std::size_t writeLine(char* line);

  std::vector<ColumnFormat> formats_;  // one per field column
  std::vector<const std::byte*> cursors_;
  std::size_t longestLine_ = 2;
};

}  // namespace plenvik

// Where decoded frames go. The decoders know nothing of output formats: they
// hand each frame's values to a FrameSink, and the sink turns them into
// output. A new kind of output is one new sink.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "plenvik/conversion_stats.h"

namespace plenvik {

// What a column holds. Binary fields keep the type their record gives them;
// kNone marks a binary field that is not decoded (it prints as "0.0"); the
// fields of delimited frames are texts.
enum class ColumnType : std::uint8_t {
  kNone,
  kInt16,
  kUInt16,
  kInt32,
  kUInt32,
  kFloat32,
  kFloat64,
  kText,
};

struct Column {
  std::string name;  // the record's name
  std::string unit;  // the record's second token
  ColumnType type = ColumnType::kNone;
};

// The columns of one conversion, in table order: every record after the
// instrument record, checksum records left out.
struct ColumnSet {
  InstrumentKind instrument = InstrumentKind::kUnknown;
  std::string header;  // the frame header text
  std::vector<Column> columns;
  bool hasChecksum = false;  // binary frames carry at least one checksum byte
};

// One decoded binary value: `bits` holds the field's big-endian bytes as an
// unsigned number (the low 16 or 32 bits for the smaller types); for kNone it
// is 0.
struct FieldValue {
  ColumnType type;
  std::uint64_t bits;
};

// One field of a delimited frame: its text (a view into the frame, valid only
// during the call) and whether it reads as zero.
struct DelimitedField {
  std::string_view text;
  bool readsAsZero;
};

// One delimited frame as the text of its fields, one delimiter apart: every
// delimiter in `text` separates two fields, so it holds `fieldCount` (at least
// one) fields. `zeroFields` are the fields that read as zero, in order, as
// views into `text`. All views are valid only during the call.
struct DelimitedFrameText {
  std::string_view text;
  char delimiter;
  std::size_t fieldCount;
  std::span<const std::string_view> zeroFields;
};

class FrameSink {
 public:
  virtual ~FrameSink() = default;

  // Called once, before any frame, when the instrument's columns are known.
  virtual void begin(const ColumnSet& columns) = 0;

  // One binary frame: one value per column, and whether every checksum byte
  // of the frame matched (true when the frame has none).
  virtual void binaryFrame(std::span<const FieldValue> values, bool checksumsHeld) = 0;

  // One delimited frame: one field per column.
  virtual void delimitedFrame(std::span<const DelimitedField> fields) = 0;

  // The same, as one text. Sinks that can use the text whole override this;
  // by default it is split into fields for delimitedFrame.
  virtual void delimitedText(const DelimitedFrameText& frame);

  // True once output has failed; the scan then stops.
  virtual bool failed() const = 0;

  // Ends the output: `complete` is false when the conversion failed or was
  // cut short. Returns false when the output could not be written whole.
  virtual bool finish(const ConversionStats& stats, bool complete) = 0;

  // Bytes that reached the output so far.
  virtual std::uint64_t bytesWritten() const = 0;

 private:
  std::vector<DelimitedField> splitFields_;
};

}  // namespace plenvik

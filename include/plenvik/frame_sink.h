// Where decoded frames go. Decoders know nothing of output formats: they hand
// a sink blocks of rows of typed values, whatever the instrument kind, and the
// sink turns them into output. A new kind of output is one new sink that
// translates the Description.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "plenvik/description.h"
#include "plenvik/row_block.h"

namespace plenvik {

// Lines of column text made elsewhere, written as they are: what a sink
// offers when it can take a delimited frame's text whole, so that the frame
// never becomes numbers.
class LineOutput {
 public:
  virtual ~LineOutput() = default;
  // Room for `length` bytes, any length, valid until commit().
  virtual char* reserve(std::size_t length) = 0;
  // Writes the first `length` bytes of the room that reserve() gave.
  virtual void commit(std::size_t length) = 0;
  // Writes lines made elsewhere as they are.
  virtual void write(std::string_view lines);
};

class FrameSink {
 public:
  virtual ~FrameSink() = default;

  // Called once, before any row, when the instrument's columns are known.
  // The description's counts are not final yet.
  virtual void begin(const Description& description) = 0;

  // The next rows, in the log's order, one value per column of the
  // description. Any number of rows; the block is the caller's again after
  // the call.
  virtual void rows(const RowBlock& block) = 0;

  // The sink's column text, or nothing: a sink that answers with one is
  // given the lines of delimited frames there, in the log's order, instead
  // of their rows. Asked once, after begin().
  virtual LineOutput* lineOutput() { return nullptr; }
  // Whether rows() and failed() may be called on threads other than the one
  // that called begin(), one call at a time, each call ordered after the one
  // before (the caller hands the turn on under a lock): a sink whose library
  // keeps state per thread or allows one thread only answers false, the
  // default, and gets every call on the thread of begin(). Asked once, after
  // begin().
  virtual bool rowsFromAnyThread() const { return false; }

  // True once output has failed; the scan then stops.
  virtual bool failed() const = 0;

  // Ends the output with the description, whose counts are now final.
  // `complete` is false when the conversion failed or was cut short. Returns
  // false when the output could not be written whole.
  virtual bool finish(const Description& description, bool complete) = 0;

  // Bytes that reached the output so far.
  virtual std::uint64_t bytesWritten() const = 0;
};

}  // namespace plenvik

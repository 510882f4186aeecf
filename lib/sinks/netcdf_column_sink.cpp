#include "sinks/netcdf_column_sink.h"

#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "plenvik/definition_text.h"
#include "sinks/hdf5_exit.h"
#include "sinks/netcdf_mark.h"

namespace plenvik {

namespace {

static_assert(std::string_view(NetcdfFile::kFrameDimension) == kFrameDimensionName,
              "no column may take the dimension's name");

// Rows are held and written in blocks of about this size, a power of two of
// rows, so that blocks and chunks line up.
constexpr std::size_t kBlockBytes = std::size_t{4} << 20;
constexpr std::size_t kMinimumBlockRows = 256;

}  // namespace

std::unique_ptr<NetcdfColumnSink> NetcdfColumnSink::create(const char* path) {
  leaveHdf5FilesAtExit();
  std::optional<OutputFile> output = OutputFile::open(path, false);
  if (!output) return nullptr;
  return std::unique_ptr<NetcdfColumnSink>(new NetcdfColumnSink(std::move(*output)));
}

NetcdfColumnSink::NetcdfColumnSink(OutputFile output) : output_(std::move(output)) {}

NetcdfColumnSink::~NetcdfColumnSink() {
  // The writer stops before what it writes with goes.
  writer_.reset();
}

void NetcdfColumnSink::begin(const Description& description) {
  description_ = description;
  const std::size_t rows = RowBlock::rowsFor(description, kBlockBytes, kMinimumBlockRows);
  writer_.emplace(
      description, std::bit_floor(rows),
      [this](const RowBlock& block, bool last) { return writeBlock(block, last); },
      quietHdf5OnThisThread);
}

bool NetcdfColumnSink::open(std::uint64_t chunkRows) {
  file_.emplace(localNetcdfPath(output_.writePath()), chunkRows);
  output_.settleTruncation();
  NetcdfFile& file = *file_;
  for (const NetcdfVariableDefinition& definition : netcdfVariables(description_)) {
    const std::optional<std::size_t> variable = file.defineVariable(definition);
    if (!variable) return false;
    variables_.push_back(*variable);
  }
  return file.endDefinitions();
}

void NetcdfColumnSink::rows(const RowBlock& block) {
  if (!failed()) writer_->append(block);
}

bool NetcdfColumnSink::failed() const { return failed_ || (writer_ && writer_->failed()); }

bool NetcdfColumnSink::writeBlock(const RowBlock& block, bool last) {
  const std::size_t rows = block.rows();
  // A short output's chunks are only as long as its rows.
  if (!file_ && !open(last ? rows : block.capacity())) return false;
  for (std::size_t column = 0; column < variables_.size(); ++column) {
    if (!file_->writeRows(variables_[column], rowsWritten_, rows, block.columnData(column))) {
      return false;
    }
    bytesWritten_ += rows * valueSize(block.columnClass(column));
  }
  rowsWritten_ += rows;
  // On the writer's thread, beside the conversion, rather than all at the
  // rename over an earlier file.
  if (!last) output_.startWritingOut();
  return true;
}

bool NetcdfColumnSink::finish(const Description& description, bool complete) {
  if (complete && !writer_) failed_ = true;  // a conversion that never knew its columns
  if (writer_) {
    // The library is this thread's again once the writer is done. HDF5 keeps
    // its quiet per thread, and netCDF-C quiets only the thread that started
    // it, the writer's where a block came before the last: a last block or a
    // close that fails here prints nothing either.
    if (!writer_->wait()) failed_ = true;
    quietHdf5OnThisThread();
    if (complete && !failed_) writer_->handOver(true);
    if (!writer_->wait()) failed_ = true;
  }
  // A conversion without rows still gives the file.
  if (complete && !failed_ && !file_ && !open(1)) failed_ = true;
  if (complete && !failed_) {
    bool written = true;
    for (const NetcdfAttribute& attribute :
         netcdfGlobalAttributes(description, netcdfHistoryNow(PLENVIK_VERSION))) {
      if (!written) break;
      if (const auto* text = std::get_if<std::string>(&attribute.value)) {
        written = file_->putGlobalText(attribute.name, *text);
      } else {
        written = file_->putGlobalIntegers(attribute.name,
                                           std::get<std::vector<std::int64_t>>(attribute.value));
      }
    }
    if (!written) failed_ = true;
  }
  if (file_ && !file_->close()) failed_ = true;
  if (complete && !failed_ && !putNetcdfTrailer(output_.writePath())) failed_ = true;
  if (!output_.end(complete, !failed_)) failed_ = true;
  return !failed_;
}

}  // namespace plenvik

#include "sinks/netcdf_column_sink.h"

#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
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
  waitForCreation();
}

void NetcdfColumnSink::begin(const Description& description) {
  description_ = description;
  const std::size_t rows = RowBlock::rowsFor(description, kBlockBytes, kMinimumBlockRows);
  writer_.emplace(
      description, std::bit_floor(rows),
      [this](const RowBlock& block, bool last) { return writeBlock(block, last); },
      [this] {
        // The libraries are the creation's until it is done.
        waitForCreation();
        quietHdf5OnThisThread();
      });
  // The writer is the conversion's slowest step (the system's copy of each
  // block into the page cache): netCDF-C's start and the file's creation,
  // left to its first block, delayed every block after it. They are done
  // now, on a thread of their own, while the first block fills.
  try {
    creation_ = std::thread([this] {
      try {
        quietHdf5OnThisThread();
        createFile();
      } catch (...) {
        creationThrew_ = std::current_exception();
      }
    });
  } catch (const std::system_error&) {
    // Created with the first block instead.
  }
}

void NetcdfColumnSink::createFile() {
  file_.emplace(localNetcdfPath(output_.writePath()));
  output_.settleTruncation();
}

void NetcdfColumnSink::waitForCreation() {
  if (creation_.joinable()) creation_.join();
}

bool NetcdfColumnSink::open(std::uint64_t rowsHint) {
  waitForCreation();
  opened_ = true;
  // Running out of memory there is this thread's to pass on.
  if (creationThrew_) std::rethrow_exception(std::exchange(creationThrew_, nullptr));
  if (!file_) createFile();
  NetcdfFile& file = *file_;
  file.expectRows(rowsHint);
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
  // Whichever thread writes (the calling thread too, where the writer has
  // no thread), HDF5 is quiet on it: netCDF-C quiets only the thread it
  // started on, the creation's.
  waitForCreation();
  quietHdf5OnThisThread();
  const std::size_t rows = block.rows();
  // A short output's chunks are only as long as its rows.
  if (!opened_ && !open(last ? rows : block.capacity())) return false;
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
    // its quiet per thread: a last block, attributes or a close that fail
    // here print nothing either.
    if (!writer_->wait()) failed_ = true;
    waitForCreation();
    quietHdf5OnThisThread();
    if (complete && !failed_) writer_->handOver(true);
    if (!writer_->wait()) failed_ = true;
  }
  // A conversion without rows still gives the file.
  if (complete && !failed_ && !opened_ && !open(1)) failed_ = true;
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

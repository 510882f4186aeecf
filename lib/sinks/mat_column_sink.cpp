#include "sinks/mat_column_sink.h"

#include "sinks/hdf5_exit.h"
#include "sinks/hdf5_id.h"
#include "sinks/typed_file_marks.h"

#include <hdf5.h>
#include <matio.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "plenvik/definition_text.h"
#include "plenvik/value_class_types.h"

namespace plenvik {

namespace {

// Rows go to the file in blocks of about this many bytes, whole chunks:
// kMinimumBlockRows rows at least where matio creates the variables (its
// largest chunk, by which it chunks them), kFewestChunkRows where the sink
// does. The sink holds two blocks (one being written), so a table of a
// thousand eight-byte columns takes two blocks of 1024 rows (8 MiB each),
// not one of matio's 4096 rows (32 MiB).
constexpr std::size_t kBlockBytes = std::size_t{4} << 20;
constexpr std::size_t kMinimumBlockRows = 4096;
constexpr std::size_t kFewestChunkRows = 1024;
// The variables that the sink creates itself are chunked by up to this many
// rows, as many as a block holds: a column's chunk is then written in one
// piece of 64 KiB (one-byte values) to 512 KiB (eight-byte ones), which the
// file system takes at about the speed of a copy. matio's 4096 rows give
// pieces of 4 to 32 KiB, which cost it two to three times as much.
constexpr std::size_t kMostChunkRows = 65536;
constexpr int kAppendDimension = 1;  // rows

struct VarDeleter {
  void operator()(matvar_t* variable) const { Mat_VarFree(variable); }
};
using MatVar = std::unique_ptr<matvar_t, VarDeleter>;

void dropLogMessage(int /*level*/, char* /*message*/) {}

struct MatClass {
  matio_classes classType;
  matio_types dataType;
};

// The table's numbers are the MAT-file format's, which matio's are too.
static_assert(MAT_C_INT16 == 10 && MAT_C_DOUBLE == 6 && MAT_C_UINT64 == 15 && MAT_T_INT8 == 1 &&
              MAT_T_DOUBLE == 9 && MAT_T_UINT64 == 13);

// Logicals are appended as uint8, and marked logical once the file is closed.
MatClass matClassOf(ValueClass valueClass) {
  const ValueClassTypes& types = typesOf(valueClass);
  return {static_cast<matio_classes>(types.matClass), static_cast<matio_types>(types.matType)};
}

// `texts` as a character matrix of one row per text, padded with blanks to
// the longest, in column-major order (MATLAB's): returns the characters and
// sets `width`.
std::u16string charMatrix(const std::vector<std::u16string>& texts, std::size_t& width) {
  width = 0;
  for (const std::u16string& text : texts) width = std::max(width, text.size());
  std::u16string matrix(texts.size() * width, u' ');
  for (std::size_t row = 0; row < texts.size(); ++row) {
    for (std::size_t column = 0; column < texts[row].size(); ++column) {
      matrix[column * texts.size() + row] = texts[row][column];
    }
  }
  return matrix;
}

// A matrix of `rows` by `columns` that copies `data`; matio takes a mutable
// pointer but only reads it.
MatVar matrix(const char* name, MatClass matClass, std::size_t rows, std::size_t columns,
              const void* data, int options = 0) {
  std::size_t dims[2] = {rows, columns};
  return MatVar(Mat_VarCreate(name, matClass.classType, matClass.dataType, 2, dims,
                              const_cast<void*>(data), options));
}

// Text as a char array of UTF-16 code units, MATLAB's characters.
MatVar charArray(const std::u16string& text, std::size_t rows, std::size_t columns) {
  return matrix(nullptr, {MAT_C_CHAR, MAT_T_UINT16}, rows, columns, text.data());
}

MatVar logicalScalar(bool value) {
  const std::uint8_t byte = value ? 1 : 0;
  return matrix(nullptr, {MAT_C_UINT8, MAT_T_UINT8}, 1, 1, &byte, MAT_F_LOGICAL);
}

MatVar doubleMatrix(const std::vector<double>& values, std::size_t rows, std::size_t columns) {
  return matrix(nullptr, {MAT_C_DOUBLE, MAT_T_DOUBLE}, rows, columns, values.data());
}

// A variable's MATLAB class, as the text attribute MATLAB and matio read it
// from.
bool writeClassAttribute(hid_t dataset, std::string_view className) {
  const Hdf5Id text(H5Tcopy(H5T_C_S1), H5Tclose);
  const Hdf5Id scalar(H5Screate(H5S_SCALAR), H5Sclose);
  if (!text.valid() || !scalar.valid() || H5Tset_size(text.get(), className.size()) < 0) {
    return false;
  }
  const Hdf5Id attribute(
      H5Acreate2(dataset, "MATLAB_class", text.get(), scalar.get(), H5P_DEFAULT, H5P_DEFAULT),
      H5Aclose);
  return attribute.valid() && H5Awrite(attribute.get(), text.get(), className.data()) >= 0;
}

// matio appends only numeric arrays, so the verdicts are appended as uint8;
// once the file is closed, their dataset is given the attributes that mark a
// logical array (MATLAB's class "logical", decoded as integers).
bool markLogical(const std::string& path, std::string_view datasetName) {
  const Hdf5Id file(H5Fopen(path.c_str(), H5F_ACC_RDWR, H5P_DEFAULT), H5Fclose);
  if (!file.valid()) return false;
  const std::string name(datasetName);
  const Hdf5Id dataset(H5Dopen2(file.get(), name.c_str(), H5P_DEFAULT), H5Dclose);
  if (!dataset.valid() || H5Adelete(dataset.get(), "MATLAB_class") < 0 ||
      !writeClassAttribute(dataset.get(), "logical")) {
    return false;
  }
  const Hdf5Id scalar(H5Screate(H5S_SCALAR), H5Sclose);
  const Hdf5Id decodeAttribute(scalar.valid()
                                   ? H5Acreate2(dataset.get(), "MATLAB_int_decode", H5T_NATIVE_INT,
                                                scalar.get(), H5P_DEFAULT, H5P_DEFAULT)
                                   : -1,
                               H5Aclose);
  const int decode = 1;
  return decodeAttribute.valid() && H5Awrite(decodeAttribute.get(), H5T_NATIVE_INT, &decode) >= 0;
}

// The HDF5 type of a column's values as memory holds them, which matio gives
// its variables too; a logical's verdicts are appended as uint8.
hid_t nativeTypeOf(ValueClass valueClass) {
  switch (valueClass) {
    case ValueClass::kInt8:
      return H5T_NATIVE_INT8;
    case ValueClass::kUInt8:
      return H5T_NATIVE_UINT8;
    case ValueClass::kLogical:
      return H5T_NATIVE_UINT8;
    case ValueClass::kInt16:
      return H5T_NATIVE_INT16;
    case ValueClass::kUInt16:
      return H5T_NATIVE_UINT16;
    case ValueClass::kInt32:
      return H5T_NATIVE_INT32;
    case ValueClass::kUInt32:
      return H5T_NATIVE_UINT32;
    case ValueClass::kInt64:
      return H5T_NATIVE_INT64;
    case ValueClass::kUInt64:
      return H5T_NATIVE_UINT64;
    case ValueClass::kSingle:
      return H5T_NATIVE_FLOAT;
    case ValueClass::kDouble:
      return H5T_NATIVE_DOUBLE;
  }
  return -1;
}

// A column's variable as matio creates one to append to, but chunked by
// `chunkRows` rows: MATLAB's N-by-1 matrix, which HDF5 holds as 1 by N (its
// dimensions are MATLAB's reversed), here 1 by 0, growable in both, of the
// column's class (a logical's as uint8, marked at the end as matio's are).
bool createColumnVariable(hid_t file, const std::string& name, ValueClass valueClass,
                          std::size_t chunkRows) {
  const hsize_t dimensions[2] = {1, 0};
  const hsize_t most[2] = {H5S_UNLIMITED, H5S_UNLIMITED};
  const hsize_t chunk[2] = {1, chunkRows};
  const Hdf5Id space(H5Screate_simple(2, dimensions, most), H5Sclose);
  const Hdf5Id creation(H5Pcreate(H5P_DATASET_CREATE), H5Pclose);
  if (!space.valid() || !creation.valid() || H5Pset_chunk(creation.get(), 2, chunk) < 0) {
    return false;
  }
  const Hdf5Id dataset(H5Dcreate2(file, name.c_str(), nativeTypeOf(valueClass), space.get(),
                                  H5P_DEFAULT, creation.get(), H5P_DEFAULT),
                       H5Dclose);
  const std::string_view className =
      valueClass == ValueClass::kLogical ? "uint8" : typesOf(valueClass).name;
  return dataset.valid() && writeClassAttribute(dataset.get(), className);
}

// The rows of the chunks of the variables that the sink creates: the most
// that a block holds, in powers of two from kFewestChunkRows up to
// kMostChunkRows.
std::size_t chunkRowsFor(const Description& description) {
  const std::size_t blockRows = RowBlock::rowsFor(description, kBlockBytes, kFewestChunkRows);
  std::size_t rows = kFewestChunkRows;
  while (rows * 2 <= std::min(blockRows, kMostChunkRows)) rows *= 2;
  return rows;
}

}  // namespace

std::unique_ptr<MatColumnSink> MatColumnSink::create(const char* path, std::size_t blockRows) {
  return create(path, blockRows, true, 0);
}

std::unique_ptr<MatColumnSink> MatColumnSink::create(const char* path, std::size_t blockRows,
                                                     bool straight, std::size_t chunkRows) {
  leaveHdf5FilesAtExit();
  quietHdf5OnThisThread();
  Mat_LogInitFunc("plenvik", dropLogMessage);
  std::optional<OutputFile> output = OutputFile::open(path, false);
  if (!output) return nullptr;
  mat_t* const file = Mat_CreateVer(output->writePath().c_str(),
                                    std::string(kMatFileHeaderText).c_str(), MAT_FT_MAT73);
  if (file == nullptr) return nullptr;
  return std::unique_ptr<MatColumnSink>(
      new MatColumnSink(std::move(*output), file, blockRows, straight, chunkRows));
}

MatColumnSink::MatColumnSink(OutputFile output, mat_t* file, std::size_t blockRows, bool straight,
                             std::size_t chunkRows)
    : output_(std::move(output)),
      file_(file),
      blockRows_(blockRows),
      straight_(straight),
      chunkRows_(chunkRows) {}

MatColumnSink::~MatColumnSink() {
  // The writer stops first: the file is then this thread's to close.
  writer_.reset();
  close();
}

void MatColumnSink::close() {
  closeStraightColumns();
  if (file_ != nullptr && Mat_Close(std::exchange(file_, nullptr)) != 0) failed_ = true;
}

void MatColumnSink::begin(const Description& description) {
  description_ = description;
  // Without straight chunks matio creates the variables, in its largest
  // chunks.
  if (!straight_) chunkRows_ = kMinimumBlockRows;
  if (chunkRows_ == 0) chunkRows_ = chunkRowsFor(description);
  // A whole number of chunks, so that every block but the last fills whole
  // chunks, which go to the file straight.
  const std::size_t defaultRows =
      RowBlock::rowsFor(description, kBlockBytes, chunkRows_) / chunkRows_ * chunkRows_;
  writer_.emplace(
      description, blockRows_ > 0 ? blockRows_ : defaultRows,
      [this](const RowBlock& block, bool last) { return writeBlock(block, last); },
      quietHdf5OnThisThread);
}

void MatColumnSink::rows(const RowBlock& block) {
  if (!failed()) writer_->append(block);
}

bool MatColumnSink::failed() const { return failed_ || (writer_ && writer_->failed()); }

bool MatColumnSink::writeBlock(const RowBlock& block, bool last) {
  const std::size_t rows = block.rows();
  // The variables come with the first block: the sink's own, in its chunks,
  // where their chunks go straight; else matio's, chunked by that block. A
  // first block that is the last, too, chunks them by its rows, so that a
  // short log's file is not made of chunks that are mostly fill.
  if (rowsWritten_ == 0 && straight_) {
    if (last) chunkRows_ = std::min(chunkRows_, rows);
    if (!createColumnVariables()) return false;
    openStraightColumns();
  }
  // The whole chunks of every column first, then the rest of each, in the
  // order in which HDF5 would have allocated the rest's chunks at the close.
  straightRows_.assign(block.columnCount(), 0);
  for (std::size_t column = 0; column < block.columnCount(); ++column) {
    const std::size_t straight =
        straightColumns_.empty() ? 0 : straightColumns_[column].wholeChunkRows(rowsWritten_, rows);
    if (straight > 0 &&
        !straightColumns_[column].write(rowsWritten_, straight, block.columnData(column))) {
      return false;
    }
    straightRows_[column] = straight;
  }
  for (std::size_t column = 0; column < block.columnCount(); ++column) {
    const std::size_t valueBytes = valueSize(block.columnClass(column));
    const std::size_t straight = straightRows_[column];
    if (rows > straight) {
      const std::byte* const rest = block.columnData(column) + straight * valueBytes;
      const ShortChunk written =
          last ? writeShortChunk(column, rowsWritten_ + straight, rows - straight, rest)
               : ShortChunk::kLeftToMatio;
      if (written == ShortChunk::kFailed) return false;
      // matio appends the rest after the rows written straight.
      if (written == ShortChunk::kLeftToMatio &&
          !appendThroughMatio(column, rest, rows - straight)) {
        return false;
      }
    }
    bytesWritten_ += rows * valueBytes;
  }
  rowsWritten_ += rows;
  // On the writer's thread, beside the conversion, rather than all at the
  // rename over an earlier file.
  if (!last) output_.startWritingOut();
  return true;
}

// The last rows of a column, fewer than a chunk's: matio would append them
// to a chunk that HDF5 fills with zeros (the default fill value of the
// variables the sink creates) and writes whole when the file closes. Written
// straight, zeros after the rows, the chunk is the same.
MatColumnSink::ShortChunk MatColumnSink::writeShortChunk(std::size_t column, std::uint64_t firstRow,
                                                         std::uint64_t rows,
                                                         const std::byte* values) {
  if (straightColumns_.empty()) return ShortChunk::kLeftToMatio;
  Hdf5StraightChunks& target = straightColumns_[column];
  const std::uint64_t chunkRows = target.chunkRows();
  if (firstRow % chunkRows != 0 || rows == 0 || rows >= chunkRows) {
    return ShortChunk::kLeftToMatio;
  }
  const std::size_t valueBytes = valueSize(description_.columns[column].valueClass);
  const std::size_t chunkBytes = static_cast<std::size_t>(chunkRows) * valueBytes;
  if (shortChunk_.size() < chunkBytes) {
    // Without the room matio takes the rows, as it would have.
    try {
      shortChunk_.resize(chunkBytes);
    } catch (const std::bad_alloc&) {
      return ShortChunk::kLeftToMatio;
    }
  }
  const std::size_t rowBytes = static_cast<std::size_t>(rows) * valueBytes;
  std::memcpy(shortChunk_.data(), values, rowBytes);
  std::memset(shortChunk_.data() + rowBytes, 0, chunkBytes - rowBytes);
  return target.writeShortChunk(firstRow, rows, shortChunk_.data()) ? ShortChunk::kWritten
                                                                    : ShortChunk::kFailed;
}

bool MatColumnSink::createColumnVariables() {
  const hid_t file = hdf5FileOpenedAs(output_.writePath());
  if (file < 0) return false;
  for (const ColumnDescription& column : description_.columns) {
    if (!createColumnVariable(file, column.variableName, column.valueClass, chunkRows_)) {
      return false;
    }
  }
  return true;
}

bool MatColumnSink::appendThroughMatio(std::size_t column, const std::byte* values,
                                       std::size_t rows) {
  const ColumnDescription& described = description_.columns[column];
  MatVar variable = matrix(described.variableName.c_str(), matClassOf(described.valueClass), rows,
                           1, values, MAT_F_DONT_COPY_DATA);
  return variable &&
         Mat_VarWriteAppend(file_, variable.get(), MAT_COMPRESSION_NONE, kAppendDimension) == 0;
}

void MatColumnSink::openStraightColumns() {
  std::vector<Hdf5StraightChunks> columns;
  columns.reserve(description_.columns.size());
  for (const ColumnDescription& column : description_.columns) {
    columns.emplace_back(output_.writePath(), column.variableName, valueSize(column.valueClass));
    // Anything unexpected leaves every later block to matio, as before.
    if (!columns.back().usable()) return;
  }
  straightColumns_ = std::move(columns);
}

void MatColumnSink::closeStraightColumns() {
  for (Hdf5StraightChunks& column : straightColumns_) {
    if (!column.close()) failed_ = true;
  }
  straightColumns_.clear();
}

bool MatColumnSink::writeEmptyColumns() {
  // A conversion that found no frame still gives every column, 0 by 1.
  const double none = 0.0;
  for (const ColumnDescription& column : description_.columns) {
    const int flags =
        MAT_F_DONT_COPY_DATA | (column.valueClass == ValueClass::kLogical ? MAT_F_LOGICAL : 0);
    MatVar variable =
        matrix(column.variableName.c_str(), matClassOf(column.valueClass), 0, 1, &none, flags);
    if (!variable || Mat_VarWrite(file_, variable.get(), MAT_COMPRESSION_NONE) != 0) return false;
  }
  return true;
}

bool MatColumnSink::writeDescription(const Description& description) {
  std::vector<std::pair<std::string, MatVar>> members;
  for (const DescriptionMember& member : descriptionMembers(description)) {
    const std::string name(member.name);
    switch (member.kind) {
      case DescriptionMember::Kind::kLogical:
        members.emplace_back(name, logicalScalar(member.logical));
        break;
      case DescriptionMember::Kind::kText:
        // Octave misreads the empty arrays of a 7.3 file: they are left out.
        // A definition's bytes are decoded as every Unicode output does.
        if (const std::u16string text = definitionTextAsUtf16(member.text); !text.empty()) {
          members.emplace_back(name, charArray(text, 1, text.size()));
        }
        break;
      case DescriptionMember::Kind::kTextList: {
        std::vector<std::u16string> decoded;
        for (const std::string& text : member.texts) decoded.push_back(definitionTextAsUtf16(text));
        std::size_t width = 0;
        const std::u16string texts = charMatrix(decoded, width);
        if (!texts.empty())
          members.emplace_back(name, charArray(texts, member.texts.size(), width));
        break;
      }
      case DescriptionMember::Kind::kNumbers:
        members.emplace_back(name, doubleMatrix(member.numbers, member.rows, member.columns));
        break;
    }
  }

  std::vector<const char*> memberNames;
  for (const auto& member : members) {
    if (!member.second) return false;
    memberNames.push_back(member.first.c_str());
  }
  memberNames.push_back(nullptr);
  const std::string name(kDescriptionName);
  std::size_t dims[2] = {1, 1};
  MatVar descriptionVariable(Mat_VarCreateStruct2(name.c_str(), 2, dims, memberNames.data()));
  if (!descriptionVariable) return false;
  // The struct owns its members once they are set.
  for (std::size_t i = 0; i < members.size(); ++i) {
    Mat_VarSetStructFieldByIndex(descriptionVariable.get(), i, 0, members[i].second.release());
  }
  return Mat_VarWrite(file_, descriptionVariable.get(), MAT_COMPRESSION_NONE) == 0;
}

bool MatColumnSink::finish(const Description& description, bool complete) {
  if (file_ == nullptr) return false;
  if (writer_) {
    // The library is this thread's again once the writer is done.
    if (complete) writer_->handOver(true);
    if (!writer_->wait()) failed_ = true;
  }
  if (complete && !failed_ && writer_) {
    // The last chunks that the cache holds reach the file before the
    // description, as matio would have written them.
    closeStraightColumns();
    if (!failed_ && rowsWritten_ == 0 && !writeEmptyColumns()) failed_ = true;
    if (!failed_ && !writeDescription(description)) failed_ = true;
  } else if (complete && !writer_) {
    failed_ = true;  // a conversion that never knew its columns is no whole file
  }
  close();
  if (complete && !failed_ && rowsWritten_ > 0) {
    for (const ColumnDescription& column : description_.columns) {
      if (column.valueClass == ValueClass::kLogical &&
          !markLogical(output_.writePath(), column.variableName)) {
        failed_ = true;
        break;
      }
    }
  }
  if (!output_.end(complete, !failed_)) failed_ = true;
  return !failed_;
}

}  // namespace plenvik

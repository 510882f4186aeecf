// What the Python module asks of the conversion library, in terms of its own:
// read_columns.cpp is the only file of the module that calls the library, so
// that a change of the library's interface changes that file alone. Nothing
// here needs Python; nothing here throws but std::bad_alloc.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace plenvik::python {

// What a caller asks of every conversion besides its paths.
struct ConversionSettings {
  bool lfLineEnd = false;  // delimited frames end at LF (a CR before it left out)
  unsigned threads = 0;    // 0: one per core
  // Asked now and then from the conversion's threads; true stops it.
  std::function<bool()> stopRequested;
};

// One column of values: `rows` values of `kind`, contiguous, in native byte
// order at `data`, which `memory` keeps alive. An array that takes `memory`
// owns the values without a copy of its own.
// Texts of the definition are UTF-8, decoded as definitionTextAsUtf8 says.
struct ColumnValues {
  std::string recordName;    // the definition's record ("" for the verdicts)
  std::string variableName;  // the MAT-file's variable name
  std::string unit;
  std::string dtype = "float64";  // numpy's name of the values' type
  bool field = true;              // a record's values; false for the verdicts and offsets
  std::uint64_t rows = 0;
  std::shared_ptr<void> memory;  // null when rows is 0
  const void* data = nullptr;
};

// The counts of --stats, by the MAT-file description's member names, in its
// order, and the wrong field counts seen (fields, frames).
struct Counts {
  std::vector<std::pair<std::string, std::int64_t>> named;
  std::vector<std::pair<std::int64_t, std::uint64_t>> wrongFieldCounts;
};

// A message of a conversion that succeeded, without its line end: bytes, as
// the library formats them (a path in the file system's encoding, a token of
// the definition as it is).
struct Message {
  std::string kind;  // "definition", "line_end" or "checksum"
  std::string text;
};

// The messages of a conversion: the first kMessagesKept, and how many there
// were of each kind.
struct Messages {
  std::vector<Message> kept;
  std::vector<std::pair<std::string, std::uint64_t>> counts;  // by kind
};

// An attribute of the netCDF output: a text, 64-bit integers, bytes (CF
// flags), or a double (a fill value).
struct Attribute {
  std::string name;
  std::variant<std::string, std::vector<std::int64_t>, std::vector<std::int8_t>, double> value;
};

// A variable of the netCDF output: its name (a column's), the numpy type it
// is stored as, its attributes, and whether it declares _FillValue (NaN).
struct NetcdfVariable {
  std::string name;
  std::string dtype;
  std::vector<Attribute> attributes;
  bool fillValueNan = false;
};

// What the netCDF output of the same conversion would hold besides the
// values: the netCDF sink's own description.
struct NetcdfLayout {
  std::vector<NetcdfVariable> variables;
  std::vector<Attribute> globals;
};

struct ReadResult {
  bool converted = false;
  std::string error;       // the module's error lines when not converted
  std::string instrument;  // "binary", "delimited" or "unknown"
  std::string header;      // UTF-8, as the columns' texts
  // The columns in table order, then the checksum verdicts (kBool, named
  // checksum_ok) for a binary instrument with a checksum.
  std::vector<ColumnValues> columns;
  bool hasChecksum = false;
  Counts counts;
  Messages messages;
  NetcdfLayout netcdf;
};

// How many messages a conversion keeps (the library's kMessagesKept).
std::size_t messagesKept();

// Converts the raw log at `rawPath` by the definition at `definitionPath`
// into columns in memory; writes no file. Paths are the library's: narrow,
// in the file system's encoding.
ReadResult readColumns(const std::string& definitionPath, const std::string& rawPath,
                       const ConversionSettings& settings);

enum class OutputFormat : std::uint8_t { kText, kMat, kNetcdf };

struct ConvertRequest {
  std::string definitionPath;
  std::string tablePath;
  std::string rawPath;
  std::string outputPath;
  OutputFormat format = OutputFormat::kText;
  // For kMat and kNetcdf: the path of the output's module (plenvik-mat.so,
  // plenvik-netcdf.so).
  std::string modulePath;
  // Overwrite a TABLE or OUTPUT that holds something plenvik does not write.
  bool force = false;
};

struct ConvertResult {
  bool converted = false;
  std::string error;  // the module's error lines when not converted
  Counts counts;
  Messages messages;
};

// What the command line does with the four paths, its messages kept instead
// of printed: refuses to overwrite what plenvik did not write unless `force`,
// writes the table and the output. The output is replaced whole: a
// conversion that fails or is stopped leaves the file that was there (a
// MAT-file: none).
ConvertResult convertFiles(const ConvertRequest& request, const ConversionSettings& settings);

}  // namespace plenvik::python

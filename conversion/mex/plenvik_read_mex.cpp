// The MEX function plenvik_read: [columns, info] = plenvik_read(definition, raw),
// or plenvik_read(definition, raw, 'LineEnd', 'lf') for delimited frames that
// end at LF (a CR just before it not part of the frame; 'crlf', the default,
// ends them at CR LF).
//
// Converts the raw log straight into the workspace, with no file: `columns` is
// a struct with one N-by-1 field per column (named, typed and valued as the
// MAT-file's variables, see mat_column_sink.h) and, for a binary instrument
// with a checksum, the logical field `checksum_ok`; `info` is the MAT-file's
// description struct. Checksum messages are not printed: the verdicts are in
// the result. A failed conversion raises an error with the module's message,
// since a function that returns data must not return quietly empty.
//
// Every C++ object of the conversion is gone before an error is raised: the
// MEX interface may leave a function without unwinding its stack.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "column_description.h"
#include "column_store.h"
#include "convert_raw_file.h"
#include "file_handle.h"
#include "mex.h"
#include "path_argument.h"
#include "platform.h"

namespace {

constexpr int kPathCount = 2;
constexpr int kInputsWithLineEnd = 4;
constexpr int kMaxOutputs = 2;
constexpr std::size_t kMessageCapacity = 4096;

// Keeps the error lines, drops the checksum messages.
class CollectingReporter final : public plenvik::Reporter {
 public:
  void error(std::string_view line) override { errors_ += line; }
  void checksumMismatch(std::string_view) override {}
  const std::string& errors() const { return errors_; }

 private:
  std::string errors_;
};

mxClassID mxClassOf(plenvik::ValueClass valueClass) {
  switch (valueClass) {
    case plenvik::ValueClass::kInt16:
      return mxINT16_CLASS;
    case plenvik::ValueClass::kUInt16:
      return mxUINT16_CLASS;
    case plenvik::ValueClass::kInt32:
      return mxINT32_CLASS;
    case plenvik::ValueClass::kUInt32:
      return mxUINT32_CLASS;
    case plenvik::ValueClass::kSingle:
      return mxSINGLE_CLASS;
    case plenvik::ValueClass::kDouble:
      break;
  }
  return mxDOUBLE_CLASS;
}

mxArray* charMatrix(const std::vector<std::string>& texts) {
  std::vector<const char*> rows;
  for (const std::string& text : texts) rows.push_back(text.c_str());
  return mxCreateCharMatrixFromStrings(static_cast<mwSize>(rows.size()), rows.data());
}

mxArray* structOf(const std::vector<std::string>& names, const std::vector<mxArray*>& values) {
  std::vector<const char*> fields;
  for (const std::string& name : names) fields.push_back(name.c_str());
  mxArray* result = mxCreateStructMatrix(1, 1, static_cast<int>(fields.size()), fields.data());
  for (std::size_t i = 0; i < values.size(); ++i) {
    mxSetFieldByNumber(result, 0, static_cast<int>(i), values[i]);
  }
  return result;
}

mxArray* columnsOf(const plenvik::ColumnStore& store, const std::vector<std::string>& names) {
  const auto rows = static_cast<mwSize>(store.rows());
  std::vector<std::string> fields = names;
  std::vector<mxArray*> values;
  const plenvik::ColumnSet& columns = store.columns();
  for (std::size_t column = 0; column < columns.columns.size(); ++column) {
    const plenvik::ValueClass valueClass = plenvik::valueClassOf(columns.columns[column].type);
    // Every value is overwritten: no zeroing of memory that is copied into.
    mxArray* array = mxCreateUninitNumericMatrix(rows, 1, mxClassOf(valueClass), mxREAL);
    if (rows > 0) {
      plenvik::adviseHugePages(mxGetData(array), rows * plenvik::valueSize(valueClass));
      store.copyColumn(column, mxGetData(array));
    }
    values.push_back(array);
  }
  if (columns.hasChecksum) {
    fields.emplace_back(plenvik::kVerdictsName);
    mxArray* array = mxCreateLogicalMatrix(rows, 1);
    if (rows > 0) {
      mxLogical* out = mxGetLogicals(array);
      if constexpr (sizeof(mxLogical) == 1) {
        // The verdicts are 0 and 1 already: no copy of their own.
        store.copyVerdicts(reinterpret_cast<std::uint8_t*>(out));
      } else {
        std::vector<std::uint8_t> verdicts(store.rows());
        store.copyVerdicts(verdicts.data());
        for (std::size_t row = 0; row < verdicts.size(); ++row) out[row] = verdicts[row] != 0;
      }
    }
    values.push_back(array);
  }
  return structOf(fields, values);
}

mxArray* infoOf(const plenvik::ColumnStore& store, const std::vector<std::string>& variableNames) {
  const plenvik::ColumnSet& columns = store.columns();
  const plenvik::ConversionStats& stats = store.stats();
  std::vector<std::string> names;
  std::vector<std::string> units;
  for (const plenvik::Column& column : columns.columns) {
    names.push_back(column.name);
    units.push_back(column.unit);
  }
  std::vector<std::string> members = {"complete",  "instrument", "header",      "names",
                                      "variables", "units",      "has_checksum"};
  std::vector<mxArray*> values = {
      mxCreateLogicalScalar(true),
      mxCreateString(std::string(plenvik::instrumentName(stats.instrument)).c_str()),
      mxCreateString(columns.header.c_str()),
      charMatrix(names),
      charMatrix(variableNames),
      charMatrix(units),
      mxCreateLogicalScalar(columns.hasChecksum)};
  for (const auto& [member, value] : plenvik::descriptionCounts(stats)) {
    members.emplace_back(member);
    values.push_back(mxCreateDoubleScalar(value));
  }
  if (!stats.wrongFieldCountsSeen.empty()) {
    const std::size_t rows = stats.wrongFieldCountsSeen.size();
    mxArray* counts = mxCreateDoubleMatrix(static_cast<mwSize>(rows), 2, mxREAL);
    double* out = mxGetPr(counts);
    std::size_t row = 0;
    for (const auto& [fields, frames] : stats.wrongFieldCountsSeen) {
      out[row] = static_cast<double>(fields);
      out[rows + row] = static_cast<double>(frames);
      ++row;
    }
    members.emplace_back("wrong_field_counts");
    values.push_back(counts);
  }
  return structOf(members, values);
}

// Converts and, on success, sets the outputs; on failure leaves the reason in
// `message` and returns false.
bool readColumns(const char* definitionPath, const char* rawPath, plenvik::LineEnd lineEnd,
                 int outputCount, mxArray* outputs[], char (&message)[kMessageCapacity]) {
  std::string errors;
  try {
    CollectingReporter reporter;
    plenvik::ColumnStore store;
    int status = 1;
    plenvik::FileHandle definition(std::fopen(definitionPath, "rb"));
    plenvik::FileHandle raw(definition ? std::fopen(rawPath, "rb") : nullptr);
    if (!definition || !raw) {
      plenvik::reportError(reporter, "%s: Error: Cannot open '%s' for reading.\n",
                           plenvik::programName, definition ? rawPath : definitionPath);
    } else {
      plenvik::ConversionStats stats;
      const plenvik::OpenInputs inputs{definition.get(), definitionPath, raw.get(), rawPath};
      plenvik::ConversionOptions options;
      options.lineEnd = lineEnd;
      status = plenvik::convertOpenFiles(inputs, store, options, reporter, stats);
    }
    if (status == 0) {
      const std::vector<std::string> names = plenvik::columnVariableNames(store.columns());
      outputs[0] = columnsOf(store, names);
      if (outputCount > 1) outputs[1] = infoOf(store, names);
      return true;
    }
    errors = reporter.errors();
  } catch (const std::bad_alloc&) {
    errors = std::string(plenvik::programName) + ": Error: Out of memory.\n";
  }
  while (!errors.empty() && errors.back() == '\n') errors.pop_back();
  if (errors.empty()) errors = std::string(plenvik::programName) + ": Error: Conversion failed.";
  std::snprintf(message, kMessageCapacity, "%s", errors.c_str());
  return false;
}

// The line end that the name-value pair after the paths asks for; raises an
// argument error for any other pair.
plenvik::LineEnd lineEndArgument(const mxArray* nameInput, const mxArray* valueInput) {
  const char* name = plenvik::copyPathArgument(nameInput);
  const char* value = plenvik::copyPathArgument(valueInput);
  if (std::strcmp(name, "LineEnd") != 0) {
    mexErrMsgIdAndTxt("plenvik:unknownOption", "pvk: Unknown option '%s' (LineEnd).", name);
  }
  if (std::strcmp(value, "crlf") == 0) return plenvik::LineEnd::kCrLf;
  if (std::strcmp(value, "lf") != 0) {
    mexErrMsgIdAndTxt("plenvik:unknownLineEnd", "pvk: Unknown line end '%s' (crlf or lf).", value);
  }
  return plenvik::LineEnd::kLf;
}

}  // namespace

extern "C" PLENVIK_EXPORT void mexFunction(int outputCount, mxArray* outputs[], int inputCount,
                                           const mxArray* inputs[]) {
  if (inputCount != kPathCount && inputCount != kInputsWithLineEnd) {
    mexErrMsgTxt("pvk: Need 2 input arguments.");
  }
  if (outputCount > kMaxOutputs) mexErrMsgTxt("pvk: Too many output arguments.");
  const char* definition = plenvik::copyPathArgument(inputs[0]);
  const char* raw = plenvik::copyPathArgument(inputs[1]);
  const plenvik::LineEnd lineEnd = inputCount == kInputsWithLineEnd
                                       ? lineEndArgument(inputs[2], inputs[3])
                                       : plenvik::LineEnd::kCrLf;
  char message[kMessageCapacity];
  if (!readColumns(definition, raw, lineEnd, outputCount, outputs, message)) {
    mexErrMsgIdAndTxt("plenvik:conversionFailed", "%s", message);
  }
}

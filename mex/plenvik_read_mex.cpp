// The MEX function plenvik_read: [columns, info] = plenvik_read(definition, raw),
// or plenvik_read(definition, raw, 'LineEnd', 'lf') for delimited frames that
// end at LF (a CR just before it not part of the frame; 'crlf', the default,
// ends them at CR LF).
//
// Converts the raw log straight into the workspace, with no file: `columns` is
// a struct with one N-by-1 field per column (named, typed and valued as the
// MAT-file's variables, see mat_column_sink.h) and, for a binary instrument
// with a checksum, the logical field `checksum_ok`; `info` is the MAT-file's
// description struct. The library's messages of a conversion that succeeds
// become warnings with an identifier per kind: "plenvik:definition" (a
// definition line passed over or mended, a header that holds the
// delimiter), "plenvik:lineEnd" (a log whose lines seem to end in LF alone)
// and "plenvik:checksum" (a checksum mismatch), the first few one by one and
// the rest counted in one more warning of each kind; they are kept in
// `info.messages` (the first kMessagesKept) and counted in
// `info.message_count`. A failed conversion raises an error with the
// module's message, since a function that returns data must not return
// quietly empty. Ctrl-C stops the conversion, which then fails.
//
// Every C++ object of the conversion is gone before an error is raised: the
// MEX interface may leave a function without unwinding its stack.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "host_interrupt.h"
#include "mex.h"
#include "mex_warnings.h"
#include "path_argument.h"
#include "plenvik/column_store.h"
#include "plenvik/convert_to_sink.h"
#include "plenvik/description.h"
#include "plenvik/keeping_reporter.h"
#include "plenvik/platform.h"
#include "plenvik/value_class_types.h"

namespace {

constexpr int kPathCount = 2;
constexpr int kInputsWithLineEnd = 4;
constexpr int kMaxOutputs = 2;
constexpr std::size_t kMessageCapacity = 4096;
// How a line end warning names the remedy, in this function's own terms.
constexpr const char* kLineEndRemedy = "plenvik_read(DEFINITION, RAW, 'LineEnd', 'lf')";

// The library's table numbers the classes as the MAT-file format does, and
// so does mxClassID.
static_assert(mxDOUBLE_CLASS == 6 && mxINT8_CLASS == 8 && mxUINT64_CLASS == 15);

mxClassID mxClassOf(plenvik::ValueClass valueClass) {
  return static_cast<mxClassID>(plenvik::typesOf(valueClass).matClass);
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

mxArray* columnArray(const plenvik::ColumnStore& store, std::size_t column) {
  const auto rows = static_cast<mwSize>(store.rows());
  const plenvik::ValueClass valueClass = store.description().columns[column].valueClass;
  if (valueClass == plenvik::ValueClass::kLogical) {
    mxArray* array = mxCreateLogicalMatrix(rows, 1);
    if (rows == 0) return array;
    mxLogical* out = mxGetLogicals(array);
    if constexpr (sizeof(mxLogical) == 1) {
      // The values are 0 and 1 already: no copy of their own.
      store.copyColumn(column, out);
    } else {
      std::vector<std::uint8_t> values(store.rows());
      store.copyColumn(column, values.data());
      for (std::size_t row = 0; row < values.size(); ++row) out[row] = values[row] != 0;
    }
    return array;
  }
  // Every value is overwritten: no zeroing of memory that is copied into.
  mxArray* array = mxCreateUninitNumericMatrix(rows, 1, mxClassOf(valueClass), mxREAL);
  if (rows > 0) {
    plenvik::adviseHugePages(mxGetData(array), rows * plenvik::valueSize(valueClass));
    store.copyColumn(column, mxGetData(array));
  }
  return array;
}

mxArray* columnsOf(const plenvik::ColumnStore& store) {
  std::vector<std::string> fields;
  std::vector<mxArray*> values;
  const std::vector<plenvik::ColumnDescription>& columns = store.description().columns;
  for (std::size_t column = 0; column < columns.size(); ++column) {
    fields.push_back(columns[column].variableName);
    values.push_back(columnArray(store, column));
  }
  return structOf(fields, values);
}

mxArray* infoOf(const plenvik::ColumnStore& store, const plenvik::MexMessages& messages) {
  std::vector<std::string> members;
  std::vector<mxArray*> values;
  for (const plenvik::DescriptionMember& member :
       plenvik::descriptionMembers(store.description())) {
    members.emplace_back(member.name);
    switch (member.kind) {
      case plenvik::DescriptionMember::Kind::kLogical:
        values.push_back(mxCreateLogicalScalar(member.logical));
        break;
      case plenvik::DescriptionMember::Kind::kText:
        values.push_back(mxCreateString(member.text.c_str()));
        break;
      case plenvik::DescriptionMember::Kind::kTextList:
        values.push_back(charMatrix(member.texts));
        break;
      case plenvik::DescriptionMember::Kind::kNumbers: {
        mxArray* numbers = mxCreateDoubleMatrix(static_cast<mwSize>(member.rows),
                                                static_cast<mwSize>(member.columns), mxREAL);
        std::copy(member.numbers.begin(), member.numbers.end(), mxGetPr(numbers));
        values.push_back(numbers);
        break;
      }
    }
  }
  members.emplace_back("messages");
  values.push_back(messages.texts);
  members.emplace_back("message_count");
  values.push_back(mxCreateDoubleScalar(static_cast<double>(messages.total())));
  return structOf(members, values);
}

// Converts and, on success, sets the outputs and `messages`; on failure
// leaves the reason in `message` and returns false.
bool readColumns(const char* definitionPath, const char* rawPath, plenvik::LineEnd lineEnd,
                 int outputCount, mxArray* outputs[], plenvik::MexMessages& messages,
                 char (&message)[kMessageCapacity]) {
  std::string errors;
  try {
    plenvik::KeepingReporter reporter(kLineEndRemedy);
    plenvik::ColumnStore store;
    int status = 1;
    {
      // Ctrl-C or a termination request stops the conversion, also while a
      // FIFO waits for its writer or its data.
      const plenvik::HostTerminationWatch watch;
      plenvik::ConversionOptions options;
      options.stopRequested = plenvik::hostStopRequested;
      options.lineEnd = lineEnd;
      status = plenvik::convertToSink(definitionPath, rawPath, store, options, reporter);
    }
    if (status == 0) {
      // Freed by the MEX interface when no info takes it.
      messages = plenvik::keptMessages(reporter);
      outputs[0] = columnsOf(store);
      if (outputCount > 1) outputs[1] = infoOf(store, messages);
      return true;
    }
    errors = reporter.errors();
  } catch (const std::bad_alloc&) {
    errors = std::string(plenvik::programName) + ": Error: Out of memory.";
  }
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
  plenvik::MexMessages messages;
  if (!readColumns(definition, raw, lineEnd, outputCount, outputs, messages, message)) {
    // A termination request that stopped the conversion ends Octave here:
    // the error would make it forget the request.
    plenvik::actOnHandedBackTermination();
    mexErrMsgIdAndTxt("plenvik:conversionFailed", "%s", message);
  }
  plenvik::warnOf(messages, true);
}

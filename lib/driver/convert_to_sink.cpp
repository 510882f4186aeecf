/*
 * Opens the definition and then the raw log, and passes both to convertOpenFiles, which does the
 * conversion into the caller's sink and supplies the status. When neither path opens, only the
 * definition is reported. A failed open or exhausted memory gives a message and status 1.
 */
#include "plenvik/convert_to_sink.h"

#include <new>

#include "plenvik/convert_raw_file.h"
#include "plenvik/file_handle.h"
#include "plenvik/stoppable_input.h"

namespace plenvik {

int convertToSink(const char* definitionPath, const char* rawPath, FrameSink& sink,
                  const ConversionOptions& options, Reporter& reporter, ConversionStats* stats) {
  // A null path becomes empty text, so that opening and the %s in the messages get a real string.
  if (definitionPath == nullptr) definitionPath = "";
  if (rawPath == nullptr) rawPath = "";
  try {
    const FileHandle definition(openStoppableInput(definitionPath, options.stopRequested));
    if (!definition) {
      reportError(reporter, "%s: Error: Cannot open '%s' for reading.\n", programName,
                  definitionPath);
      return 1;
    }
    const FileHandle raw(openStoppableInput(rawPath, options.stopRequested));
    if (!raw) {
      reportError(reporter, "%s: Error: Cannot open '%s' for reading.\n", programName, rawPath);
      return 1;
    }
    // Used when stats is null, so that the call below never dereferences it.
    ConversionStats localStats;
    const ConversionFiles files{definition.get(), definitionPath, raw.get(), rawPath};
    return convertOpenFiles(files, sink, options, reporter, stats ? *stats : localStats);
  } catch (const std::bad_alloc&) {
    reportError(reporter, "%s: Error: Out of memory.\n", programName);
    return 1;
  }
}

}  // namespace plenvik

// The library for C++ programs: the one header they include. Link with the
// CMake target plenvik::plenvik (find_package(plenvik)) or with `pkg-config
// --cflags --libs plenvik`; C++20.
//
// The calls, each with its contract in its own header:
//   convertRawFile     paths in, a field table and an output file out, the
//                      column text or, with loadTypedOutput, a MAT-file or a
//                      netCDF file (convert_raw_file.h, typed_output.h);
//   convertToSink      paths in, into a sink: a ColumnStore, whose columns
//                      typedColumn gives as vectors of their own type
//                      (column_store.h, typed_column.h), the column text on a
//                      stream (textColumnSink, text_output.h), or a FrameSink
//                      of the caller's (frame_sink.h, row_block.h);
//   convertOpenFiles   the same from streams the caller opened;
//   refusalOfOutputs   before a conversion, whether TABLE or OUTPUT holds
//                      something plenvik did not write (overwrite_guard.h);
// with ConversionOptions (threads, line ends, progress, stopping), a Reporter
// for the messages and warnings (StreamReporter to a stream, KeepingReporter
// to keep them, SilentReporter; warningMessage words a Warning), the
// Description of the columns (typesOf: each value class's type in every
// file), and the ConversionStats counts. Texts of the
// definition (names, units, the header) are its bytes; definitionTextAsUtf8
// gives them as UTF-8.
#pragma once

#include "plenvik/column_store.h"
#include "plenvik/conversion_options.h"
#include "plenvik/conversion_stats.h"
#include "plenvik/convert_raw_file.h"
#include "plenvik/convert_to_sink.h"
#include "plenvik/definition_text.h"
#include "plenvik/description.h"
#include "plenvik/frame_sink.h"
#include "plenvik/keeping_reporter.h"
#include "plenvik/overwrite_guard.h"
#include "plenvik/reporter.h"
#include "plenvik/row_block.h"
#include "plenvik/stream_reporter.h"
#include "plenvik/text_output.h"
#include "plenvik/typed_column.h"
#include "plenvik/typed_output.h"
#include "plenvik/value_class_types.h"

// plenvik._plenvik: the conversion for Python, with the GIL released while it
// runs. The public API, argument checks and documentation are in
// plenvik/__init__.py; these functions take paths already encoded as bytes.
//
// A conversion runs on a thread of its own while the calling thread waits
// for it without the GIL and takes the GIL back every kSignalPoll to run
// Python's signal handlers (PyErr_CheckSignals, which does anything only on
// the main thread): a handler that raises, as SIGINT's default
// KeyboardInterrupt does, stops the conversion, and the exception is raised
// once the conversion's thread has finished and cleaned up.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "read_columns.h"

namespace py = pybind11;
using plenvik::python::ColumnValues;
using plenvik::python::ConversionSettings;
using plenvik::python::Counts;
using plenvik::python::ValueKind;

namespace {

constexpr auto kSignalPoll = std::chrono::milliseconds(50);

// Runs `work(settings)` on a thread of its own, the GIL released, and
// returns its result; raises the exception of a signal handler that raised
// while it ran (after stopping it) and the work's own exception.
template <typename Work>
auto runInterruptibly(ConversionSettings settings, Work work) -> decltype(work(settings)) {
  using Result = decltype(work(settings));
  auto stop = std::make_shared<std::atomic<bool>>(false);
  settings.stopRequested = [stop] { return stop->load(std::memory_order_relaxed); };
  Result result;
  std::exception_ptr failure;
  bool interrupted = false;
  {
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    py::gil_scoped_release release;
    std::thread worker([&] {
      try {
        result = work(settings);
      } catch (...) {
        failure = std::current_exception();
      }
      const std::lock_guard lock(mutex);
      done = true;
      finished.notify_one();
    });
    std::unique_lock lock(mutex);
    while (!finished.wait_for(lock, kSignalPoll, [&] { return done; })) {
      if (interrupted) continue;
      lock.unlock();
      {
        py::gil_scoped_acquire acquire;
        // The handler's exception stays set in this thread until raised below.
        interrupted = PyErr_CheckSignals() != 0;
      }
      if (interrupted) stop->store(true, std::memory_order_relaxed);
      lock.lock();
    }
    lock.unlock();
    worker.join();
  }
  if (interrupted) throw py::error_already_set();
  if (failure) std::rethrow_exception(failure);
  return result;
}

// A message of the library as Python text. Its bytes are UTF-8 but where
// it quotes a path or a token that is not: those bytes are shown escaped
// ("\\xff"), so that a message never fails to become text.
py::str messageText(const std::string& message) {
  PyObject* const text = PyUnicode_DecodeUTF8(
      message.data(), static_cast<Py_ssize_t>(message.size()), "backslashreplace");
  if (text == nullptr) throw py::error_already_set();
  return py::reinterpret_steal<py::str>(text);
}

[[noreturn]] void raiseConversionError(const std::string& message) {
  const py::object error = py::module_::import("plenvik").attr("ConversionError");
  PyErr_SetObject(error.ptr(), messageText(message).ptr());
  throw py::error_already_set();
}

py::dtype dtypeOf(ValueKind kind) {
  switch (kind) {
    case ValueKind::kInt16:
      return py::dtype::of<std::int16_t>();
    case ValueKind::kUInt16:
      return py::dtype::of<std::uint16_t>();
    case ValueKind::kInt32:
      return py::dtype::of<std::int32_t>();
    case ValueKind::kUInt32:
      return py::dtype::of<std::uint32_t>();
    case ValueKind::kFloat32:
      return py::dtype::of<float>();
    case ValueKind::kFloat64:
      return py::dtype::of<double>();
    case ValueKind::kUInt64:
      return py::dtype::of<std::uint64_t>();
    case ValueKind::kInt8:
      return py::dtype::of<std::int8_t>();
    case ValueKind::kUInt8:
      return py::dtype::of<std::uint8_t>();
    case ValueKind::kInt64:
      return py::dtype::of<std::int64_t>();
    case ValueKind::kBool:
      break;
  }
  return py::dtype::of<bool>();
}

// A 1-D array over the column's memory, which the array then keeps alive.
py::array arrayOf(ColumnValues& column) {
  const py::dtype dtype = dtypeOf(column.kind);
  const auto rows = static_cast<py::ssize_t>(column.rows);
  const std::vector<py::ssize_t> shape{rows};
  const std::vector<py::ssize_t> strides{static_cast<py::ssize_t>(dtype.itemsize())};
  if (column.rows == 0) return py::array(dtype, shape, strides);
  auto* const owner = new std::shared_ptr<void>(std::move(column.memory));
  const py::capsule base(owner, [](void* pointer) {
    delete static_cast<std::shared_ptr<void>*>(pointer);
  });
  return py::array(dtype, shape, strides, column.data, base);
}

// The counts of --stats, and the wrong field counts seen as {fields: frames}.
py::dict countsOf(const Counts& counts) {
  py::dict named;
  for (const auto& [name, value] : counts.named) named[py::str(name)] = value;
  py::dict seen;
  for (const auto& [fields, frames] : counts.wrongFieldCounts) seen[py::int_(fields)] = frames;
  named["wrong_field_counts"] = seen;
  return named;
}

ConversionSettings settingsOf(bool lfLineEnd, unsigned threads) {
  ConversionSettings settings;
  settings.lfLineEnd = lfLineEnd;
  settings.threads = threads;
  return settings;
}

py::tuple readColumns(const std::string& definition, const std::string& raw, bool lfLineEnd,
               unsigned threads) {
  plenvik::python::ReadResult result =
      runInterruptibly(settingsOf(lfLineEnd, threads), [&](const ConversionSettings& settings) {
        return plenvik::python::readColumns(definition, raw, settings);
      });
  if (!result.converted) raiseConversionError(result.error);
  py::dict columns;
  py::list names;
  py::list variables;
  py::list units;
  for (ColumnValues& column : result.columns) {
    columns[py::str(column.variableName)] = arrayOf(column);
    if (!column.field) continue;  // the verdicts describe no record
    names.append(column.recordName);
    variables.append(column.variableName);
    units.append(column.unit);
  }
  py::list messages;
  for (const plenvik::python::Message& message : result.messages) {
    messages.append(py::make_tuple(message.fromDefinition ? "definition" : "checksum",
                                   messageText(message.text)));
  }
  py::dict info;
  info["names"] = names;
  info["variables"] = variables;
  info["units"] = units;
  info["header"] = result.header;
  info["instrument"] = result.instrument;
  info["has_checksum"] = result.hasChecksum;
  info["counts"] = countsOf(result.counts);
  info["messages"] = messages;
  info["message_count"] = result.messageCount;
  return py::make_tuple(columns, info);
}

py::dict convert(const std::string& definition, const std::string& table, const std::string& raw,
                 const std::string& output, std::uintptr_t createMatSink, bool lfLineEnd,
                 unsigned threads, bool force) {
  plenvik::python::ConvertRequest request;
  request.definitionPath = definition;
  request.tablePath = table;
  request.rawPath = raw;
  request.outputPath = output;
  request.format = createMatSink != 0 ? plenvik::python::OutputFormat::kMat
                                      : plenvik::python::OutputFormat::kText;
  request.createMatSink = reinterpret_cast<void*>(createMatSink);
  request.force = force;
  const plenvik::python::ConvertResult result =
      runInterruptibly(settingsOf(lfLineEnd, threads), [&](const ConversionSettings& settings) {
        return plenvik::python::convertFiles(request, settings);
      });
  if (!result.converted) raiseConversionError(result.error);
  return countsOf(result.counts);
}

}  // namespace

PYBIND11_MODULE(_plenvik, module) {
  module.doc() = "The conversion behind the plenvik package; use the functions of plenvik.";
  module.def("read", &readColumns, py::arg("definition"), py::arg("raw"), py::arg("lf_line_end"),
             py::arg("threads"),
             "Converts a raw log into columns in memory: (columns, info). Paths as bytes.");
  module.def("convert", &convert, py::arg("definition"), py::arg("table"), py::arg("raw"),
             py::arg("output"), py::arg("create_mat_sink"), py::arg("lf_line_end"),
             py::arg("threads"), py::arg("force"),
             "Converts a raw log into a table and an output file; returns the counts. "
             "create_mat_sink: the MAT-file module's factory address, 0 for text.");
  module.attr("version") = PLENVIK_VERSION;
#if defined(PLENVIK_MAT_MODULE)
  module.attr("mat_module") = PLENVIK_MAT_MODULE;
#else
  module.attr("mat_module") = py::none();
#endif
}

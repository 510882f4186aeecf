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
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "read_columns.h"

namespace py = pybind11;
using plenvik::python::ColumnValues;
using plenvik::python::ConversionSettings;
using plenvik::python::Counts;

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

// A 1-D array over the column's memory, which the array then keeps alive.
py::array arrayOf(ColumnValues& column) {
  const py::dtype dtype(column.dtype);
  const auto rows = static_cast<py::ssize_t>(column.rows);
  const std::vector<py::ssize_t> shape{rows};
  const std::vector<py::ssize_t> strides{static_cast<py::ssize_t>(dtype.itemsize())};
  if (column.rows == 0) return py::array(dtype, shape, strides);
  auto* const owner = new std::shared_ptr<void>(std::move(column.memory));
  const py::capsule base(
      owner, [](void* pointer) { delete static_cast<std::shared_ptr<void>*>(pointer); });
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

// The kept messages as (kind, text) pairs.
py::list messagesOf(const plenvik::python::Messages& messages) {
  py::list kept;
  for (const plenvik::python::Message& message : messages.kept) {
    kept.append(py::make_tuple(message.kind, messageText(message.text)));
  }
  return kept;
}

py::dict messageCounts(const plenvik::python::Messages& messages) {
  py::dict counts;
  for (const auto& [kind, count] : messages.counts) counts[py::str(kind)] = count;
  return counts;
}

std::uint64_t messageCount(const plenvik::python::Messages& messages) {
  std::uint64_t count = 0;
  for (const auto& kindCount : messages.counts) count += kindCount.second;
  return count;
}

py::object attributeValue(const plenvik::python::Attribute& attribute) {
  return std::visit(
      [](const auto& value) -> py::object {
        using Value = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<Value, std::string>) {
          return messageText(value);
        } else if constexpr (std::is_same_v<Value, double>) {
          return py::float_(value);
        } else {
          return py::array(static_cast<py::ssize_t>(value.size()), value.data());
        }
      },
      attribute.value);
}

py::dict attributesOf(const std::vector<plenvik::python::Attribute>& attributes) {
  py::dict result;
  for (const plenvik::python::Attribute& attribute : attributes) {
    result[py::str(attribute.name)] = attributeValue(attribute);
  }
  return result;
}

// The netCDF output's description: {"variables": [{"name", "dtype",
// "attributes", "fill_value_nan"}...], "attributes": {...}}.
py::dict netcdfOf(const plenvik::python::NetcdfLayout& layout) {
  py::list variables;
  for (const plenvik::python::NetcdfVariable& variable : layout.variables) {
    py::dict entry;
    entry["name"] = variable.name;
    entry["dtype"] = variable.dtype;
    entry["attributes"] = attributesOf(variable.attributes);
    entry["fill_value_nan"] = variable.fillValueNan;
    variables.append(entry);
  }
  py::dict netcdf;
  netcdf["variables"] = variables;
  netcdf["attributes"] = attributesOf(layout.globals);
  return netcdf;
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
  if (!result.converted) {
    return py::make_tuple(py::none(), py::none(), messagesOf(result.messages),
                          messageCounts(result.messages), py::none(), messageText(result.error));
  }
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
  py::dict info;
  info["names"] = names;
  info["variables"] = variables;
  info["units"] = units;
  info["header"] = result.header;
  info["instrument"] = result.instrument;
  info["has_checksum"] = result.hasChecksum;
  info["counts"] = countsOf(result.counts);
  py::list messages = messagesOf(result.messages);
  info["messages"] = messages;
  info["message_count"] = messageCount(result.messages);
  return py::make_tuple(columns, info, messages, messageCounts(result.messages),
                        netcdfOf(result.netcdf), py::none());
}

py::tuple convert(const std::string& definition, const std::string& table, const std::string& raw,
                  const std::string& output, const std::string& format,
                  const std::string& modulePath, bool lfLineEnd, unsigned threads, bool force) {
  plenvik::python::ConvertRequest request;
  request.definitionPath = definition;
  request.tablePath = table;
  request.rawPath = raw;
  request.outputPath = output;
  using plenvik::python::OutputFormat;
  request.format = format == "mat"      ? OutputFormat::kMat
                   : format == "netcdf" ? OutputFormat::kNetcdf
                                        : OutputFormat::kText;
  request.modulePath = modulePath;
  request.force = force;
  const plenvik::python::ConvertResult result =
      runInterruptibly(settingsOf(lfLineEnd, threads), [&](const ConversionSettings& settings) {
        return plenvik::python::convertFiles(request, settings);
      });
  return py::make_tuple(countsOf(result.counts), messagesOf(result.messages),
                        messageCounts(result.messages),
                        result.converted ? py::object(py::none()) : messageText(result.error));
}

}  // namespace

PYBIND11_MODULE(_plenvik, module) {
  module.doc() = "The conversion behind the plenvik package; use the functions of plenvik.";
  module.def("read", &readColumns, py::arg("definition"), py::arg("raw"), py::arg("lf_line_end"),
             py::arg("threads"),
             "Converts a raw log into columns in memory: (columns, info, messages, message "
             "counts, the netCDF output's description, None); a failed one gives (None, None, "
             "messages, message counts, None, its error). Paths as bytes.");
  module.def("convert", &convert, py::arg("definition"), py::arg("table"), py::arg("raw"),
             py::arg("output"), py::arg("format"), py::arg("module_path"), py::arg("lf_line_end"),
             py::arg("threads"), py::arg("force"),
             "Converts a raw log into a table and an output file; returns (counts, messages, "
             "message counts, None or the error). module_path: the typed output's module, "
             "for 'mat' and 'netcdf'.");
  module.attr("version") = PLENVIK_VERSION;
  module.attr("messages_kept") = plenvik::python::messagesKept();
#if defined(PLENVIK_MAT_MODULE)
  module.attr("mat_module") = PLENVIK_MAT_MODULE;
#else
  module.attr("mat_module") = py::none();
#endif
#if defined(PLENVIK_NETCDF_MODULE)
  module.attr("netcdf_module") = PLENVIK_NETCDF_MODULE;
#else
  module.attr("netcdf_module") = py::none();
#endif
}

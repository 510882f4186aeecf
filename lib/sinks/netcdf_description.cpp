/*
 * Turns a Description into plain data for a netCDF file, without calling the netCDF library. One
 * function maps each column to a variable definition, another gathers the file-wide attributes,
 * and a third makes the timestamped history text that a caller can pass to the second. They share
 * no state, so the results depend only on the arguments and, for the history, the system clock.
 */
#include "sinks/netcdf_description.h"

#include <chrono>
#include <cstdio>
#include <limits>

#include "plenvik/definition_text.h"

namespace plenvik {

std::vector<NetcdfVariableDefinition> netcdfVariables(const Description& description) {
  std::vector<NetcdfVariableDefinition> variables;
  for (const ColumnDescription& column : description.columns) {
    // Added before the role is looked at, so variable i describes column i whatever its role.
    NetcdfVariableDefinition& definition = variables.emplace_back();
    definition.name = column.variableName;
    definition.type = typesOf(column.valueClass).netcdfType;
    switch (column.role) {
      case ColumnRole::kVerdicts:
        definition.longName = "checksum verdict";
        definition.flagValues = {0, 1};
        // One word per flag value, in the same order: 0 is mismatch, 1 is match.
        // NetcdfFile::defineVariable refuses the variable if the counts differ or its type is not
        // kByte.
        definition.flagMeanings = "mismatch match";
        break;
      case ColumnRole::kFrameOffset:
        definition.units = column.unit;
        definition.longName = "byte offset of the frame's header in the raw log";
        break;
      case ColumnRole::kField:
        definition.units = definitionTextAsUtf8(column.unit);
        definition.longName = definitionTextAsUtf8(column.recordName);
        if (description.instrument == InstrumentKind::kDelimited) {
          // NaN fits floating types only; defineVariable would refuse it for an integer column.
          // Other instruments' fields get no fill value, so all their values count as data.
          definition.fillValue = std::numeric_limits<double>::quiet_NaN();
        }
        break;
    }
  }
  return variables;
}

std::vector<NetcdfAttribute> netcdfGlobalAttributes(const Description& description,
                                                    std::string_view history) {
  const std::string instrument(instrumentName(description.instrument));
  std::vector<NetcdfAttribute> attributes;
  attributes.push_back({"Conventions", std::string("CF-1.10")});
  attributes.push_back({"title", "Columns of a " + instrument + " instrument's raw log"});
  std::string source = "plenvik: " + instrument + " instrument, header '";
  source.append(definitionTextAsUtf8(description.header)).append("', definition '");
  source.append(definitionTextAsUtf8(description.definitionName)).append("'");
  attributes.push_back({"source", std::move(source)});
  attributes.push_back({"history", std::string(history)});
  for (const DescriptionMember& member : descriptionMembers(description)) {
    if (member.kind != DescriptionMember::Kind::kNumbers) continue;
    // Counts, whole numbers all: integer attributes, as readers expect of
    // counts.
    std::vector<std::int64_t> counts;
    counts.reserve(member.numbers.size());
    // The cast drops any fraction, and a double holds whole numbers exactly up to 2^53.
    for (const double number : member.numbers) counts.push_back(static_cast<std::int64_t>(number));
    attributes.push_back({std::string(member.name), std::move(counts)});
  }
  attributes.push_back({kNetcdfCompleteAttribute, std::vector<std::int64_t>{1}});
  return attributes;
}

std::string netcdfHistoryNow(std::string_view version) {
  using namespace std::chrono;
  const auto now = floor<seconds>(system_clock::now());
  const auto day = floor<days>(now);
  const year_month_day date(day);
  // What is left after whole days is the time of day: 90061 s since the epoch is day 1
  // (1970-01-02) plus 3661 s, so 01:01:01.
  const hh_mm_ss time(now - day);
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                static_cast<int>(time.seconds().count()));
  std::string history(text);
  history.append(" plenvik ").append(version).append(": converted");
  return history;
}

}  // namespace plenvik

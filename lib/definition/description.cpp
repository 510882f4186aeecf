/*
 * Holds the type table of the value classes, completes a description's columns and turns the
 * description into a flat list of named members. finishColumns() expects the field columns to be
 * in place: it gives them variable names and appends the columns that are no fields.
 * descriptionMembers() belongs after it, since it reads those variable names and learns from the
 * appended columns whether there is a checksum.
 */
#include "plenvik/description.h"

#include <algorithm>
#include <iterator>

#include "definition/column_names.h"
#include "plenvik/value_class_types.h"

namespace plenvik {

namespace {

// In the order of ValueClass.
constexpr ValueClassTypes kTypes[] = {
    {"int16", 2, 10, 3, NetcdfType::kShort, "int16", "int16"},
    {"uint16", 2, 11, 4, NetcdfType::kUShort, "uint16", "uint16"},
    {"int32", 4, 12, 5, NetcdfType::kInt, "int32", "int32"},
    {"uint32", 4, 13, 6, NetcdfType::kUInt, "uint32", "uint32"},
    {"single", 4, 7, 7, NetcdfType::kFloat, "float32", "float32"},
    {"double", 8, 6, 9, NetcdfType::kDouble, "float64", "float64"},
    {"logical", 1, 9, 2, NetcdfType::kByte, "bool", "int8"},
    {"uint64", 8, 15, 13, NetcdfType::kUInt64, "uint64", "uint64"},
    {"int8", 1, 8, 1, NetcdfType::kByte, "int8", "int8"},
    {"uint8", 1, 9, 2, NetcdfType::kUByte, "uint8", "uint8"},
    {"int64", 8, 14, 12, NetcdfType::kInt64, "int64", "int64"},
};
// A class added at the end of the enum without a row here would be caught only if this line names
// the new last class. Rows in the wrong order are not noticed.
static_assert(std::size(kTypes) == static_cast<std::size_t>(ValueClass::kInt64) + 1);

}  // namespace

// A value outside the enum gets the row of kDouble, so the index stays within the table. The
// reference stays valid for the whole run.
const ValueClassTypes& typesOf(ValueClass valueClass) {
  const auto index = static_cast<std::size_t>(valueClass);
  return kTypes[index < std::size(kTypes) ? index : static_cast<std::size_t>(ValueClass::kDouble)];
}

std::size_t valueSize(ValueClass valueClass) { return typesOf(valueClass).size; }

std::string_view valueClassName(ValueClass valueClass) { return typesOf(valueClass).name; }

// The verdicts column is the only sign of a checksum, so this is false until finishColumns() has
// added it.
bool Description::hasChecksum() const {
  return std::any_of(columns.begin(), columns.end(), [](const ColumnDescription& column) {
    return column.role == ColumnRole::kVerdicts;
  });
}

// Leaves out the verdicts and frame offsets, so it may be less than columns.size().
std::size_t Description::fieldCount() const {
  return static_cast<std::size_t>(std::count_if(
      columns.begin(), columns.end(),
      [](const ColumnDescription& column) { return column.role == ColumnRole::kField; }));
}

// Gives the first column with that role, or columns.size() if there is none; compare before using
// it as an index.
std::size_t Description::columnOf(ColumnRole role) const {
  std::size_t index = 0;
  while (index < columns.size() && columns[index].role != role) ++index;
  return index;
}

// Call it once per description: a second call would treat the appended columns as fields to be
// named and append them again.
void finishColumns(Description& description, bool hasChecksum) {
  std::vector<std::string> names;
  names.reserve(description.columns.size());
  for (const ColumnDescription& column : description.columns) names.push_back(column.recordName);
  // Passed along so that no field's variable takes one of these names. The verdicts name is among
  // them even when there is no checksum.
  const std::string_view reserved[] = {kDescriptionName, kVerdictsName, kFrameOffsetName,
                                       kFrameDimensionName};
  std::vector<std::string> variables = matlabNames(names, reserved);
  // Names and columns are matched by position, so nothing may be added to the columns before this
  // loop is done.
  for (std::size_t index = 0; index < variables.size(); ++index) {
    description.columns[index].variableName = std::move(variables[index]);
  }
  if (hasChecksum) {
    ColumnDescription verdicts;
    verdicts.recordName = std::string(kVerdictsName);
    verdicts.variableName = std::string(kVerdictsName);
    verdicts.valueClass = ValueClass::kLogical;
    verdicts.role = ColumnRole::kVerdicts;
    description.columns.push_back(std::move(verdicts));
  }
  // The frame offsets come last in either case: behind three fields they are at index 4 with a
  // checksum and at index 3 without.
  ColumnDescription offsets;
  offsets.recordName = std::string(kFrameOffsetName);
  offsets.variableName = std::string(kFrameOffsetName);
  offsets.unit = "byte";
  offsets.valueClass = ValueClass::kUInt64;
  offsets.role = ColumnRole::kFrameOffset;
  description.columns.push_back(std::move(offsets));
}

// Each member has only the parts filled that belong to its kind, so a reader must look at the kind
// first.
std::vector<DescriptionMember> descriptionMembers(const Description& description) {
  using Kind = DescriptionMember::Kind;
  std::vector<DescriptionMember> members;
  // The returned reference holds only until the next member is added, as the vector may then move;
  // the helpers below fill it at once.
  const auto addMember = [&](std::string_view name, Kind kind) -> DescriptionMember& {
    DescriptionMember& member = members.emplace_back();
    member.name = name;
    member.kind = kind;
    return member;
  };
  const auto logical = [&](std::string_view name, bool value) {
    DescriptionMember& member = addMember(name, Kind::kLogical);
    member.logical = value;
  };
  const auto text = [&](std::string_view name, std::string value) {
    DescriptionMember& member = addMember(name, Kind::kText);
    member.text = std::move(value);
  };
  // `part` selects which string of a column is listed. Only fields are taken, so the three lists
  // made with it have equal length and order.
  const auto list = [&](std::string_view name, std::string ColumnDescription::*part) {
    DescriptionMember& member = addMember(name, Kind::kTextList);
    for (const ColumnDescription& column : description.columns) {
      if (column.role == ColumnRole::kField) member.texts.push_back(column.*part);
    }
  };
  const auto numbers = [&](std::string_view name, std::vector<double> values, std::size_t rows,
                           std::size_t columns) {
    DescriptionMember& member = addMember(name, Kind::kNumbers);
    member.numbers = std::move(values);
    member.rows = rows;
    member.columns = columns;
  };
  const ConversionStats& counts = description.counts;
  logical("complete", true);
  text("instrument", std::string(instrumentName(description.instrument)));
  text("header", description.header);
  list("names", &ColumnDescription::recordName);
  list("variables", &ColumnDescription::variableName);
  list("units", &ColumnDescription::unit);
  logical("has_checksum", description.hasChecksum());
  for (const CountField& field : countFields()) {
    // A count without a member name is left out of the list.
    if (field.member.empty()) continue;
    numbers(field.member, {static_cast<double>(counts.*field.value)}, 1, 1);
  }
  // Without such frames the member is absent, not an empty matrix.
  if (!counts.wrongFieldCountsSeen.empty()) {
    const std::size_t rows = counts.wrongFieldCountsSeen.size();
    // The matrix is stored column by column: all field counts, then all frame counts. If 5 fields
    // were seen in 3 frames and 7 fields in 1, the numbers are 5, 7, 3, 1 with two rows.
    std::vector<double> seen(rows * 2);
    std::size_t row = 0;
    for (const auto& [fields, frames] : counts.wrongFieldCountsSeen) {
      seen[row] = static_cast<double>(fields);
      seen[rows + row] = static_cast<double>(frames);
      ++row;
    }
    numbers("wrong_field_counts", std::move(seen), rows, 2);
  }
  return members;
}

}  // namespace plenvik

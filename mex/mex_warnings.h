// The library's warnings as MEX warnings, one identifier per kind:
// "plenvik:definition", "plenvik:lineEnd", "plenvik:checksum".
#pragma once

#include <cstddef>
#include <cstdint>

#include "mex.h"
#include "plenvik/keeping_reporter.h"

namespace plenvik {

// Of the kept messages, only this many are shown one by one.
inline constexpr std::size_t kMexMessagesShown = 10;
inline constexpr std::size_t kWarningKinds = 3;

// What the warnings need once the conversion's objects are gone: nothing
// here has a destructor, as a warning that the caller made an error does not
// return (and the MEX interface may leave without unwinding the stack).
struct MexMessages {
  mxArray* texts = nullptr;  // cell column of the kept messages; the MEX interface frees it
  WarningKind kinds[kMexMessagesShown] = {};
  std::uint64_t counts[kWarningKinds] = {};  // by WarningKind

  std::uint64_t total() const;
};

// The reporter's kept messages and counts.
MexMessages keptMessages(const KeepingReporter& reporter);

// The first kMexMessagesShown messages as warnings, then, for each kind
// with more, one warning that counts the rest; that one names info.messages
// and info.message_count when `inInfo`.
void warnOf(const MexMessages& messages, bool inInfo);

}  // namespace plenvik

/*
 * Carries a conversion's warnings past the end of its reporter and then raises them in the MEX
 * host. keptMessages has to run while the reporter lives, as it copies texts, kinds and counts;
 * warnOf reads only that copy. Kinds serve as array indices, so both name tables have to follow
 * WarningKind's order.
 */
#include "mex_warnings.h"

#include <vector>

namespace plenvik {

namespace {

constexpr std::size_t kTextCapacity = 4096;

// By WarningKind.
constexpr const char* kWarningIds[kWarningKinds] = {"plenvik:definition", "plenvik:lineEnd",
                                                    "plenvik:checksum"};
constexpr const char* kKindNames[kWarningKinds] = {"definition", "line end", "checksum"};

}  // namespace

std::uint64_t MexMessages::total() const {
  std::uint64_t count = 0;
  for (const std::uint64_t kindCount : counts) count += kindCount;
  return count;
}

MexMessages keptMessages(const KeepingReporter& reporter) {
  MexMessages messages;
  const std::vector<KeptMessage>& kept = reporter.messages();
  messages.texts = mxCreateCellMatrix(static_cast<mwSize>(kept.size()), 1);
  for (std::size_t index = 0; index < kept.size(); ++index) {
    mxSetCell(messages.texts, static_cast<mwIndex>(index),
              mxCreateString(kept[index].text.c_str()));
    // The array has room only for the messages that warnOf shows one by one; later ones keep just
    // their text and their place in the counts.
    if (index < kMexMessagesShown) messages.kinds[index] = kept[index].kind;
  }
  for (std::size_t kind = 0; kind < kWarningKinds; ++kind) {
    messages.counts[kind] = reporter.count(static_cast<WarningKind>(kind));
  }
  return messages;
}

void warnOf(const MexMessages& messages, bool inInfo) {
  // A default-constructed MexMessages has no cell column and raises nothing.
  if (messages.texts == nullptr) return;
  const std::size_t kept = mxGetNumberOfElements(messages.texts);
  std::uint64_t shown[kWarningKinds] = {};
  char text[kTextCapacity];
  for (std::size_t index = 0; index < kept && index < kMexMessagesShown; ++index) {
    const auto kind = static_cast<std::size_t>(messages.kinds[index]);
    ++shown[kind];
    mxGetString(mxGetCell(messages.texts, static_cast<mwIndex>(index)), text, sizeof text);
    // Passed as an argument, so that a percent sign in the message is not read as a format.
    mexWarnMsgIdAndTxt(kWarningIds[kind], "%s", text);
  }
  for (std::size_t kind = 0; kind < kWarningKinds; ++kind) {
    // With 12 definition messages, 9 of them among the ten shown, 3 more are reported; the check
    // also keeps the unsigned subtraction from wrapping.
    if (messages.counts[kind] <= shown[kind]) continue;
    const auto more = static_cast<unsigned long long>(messages.counts[kind] - shown[kind]);
    if (inInfo) {
      mexWarnMsgIdAndTxt(kWarningIds[kind],
                         "%s: %llu more %s messages (info.messages keeps the first %u "
                         "messages, info.message_count counts them all).",
                         programName, more, kKindNames[kind], static_cast<unsigned>(kMessagesKept));
    } else {
      mexWarnMsgIdAndTxt(kWarningIds[kind], "%s: %llu more %s messages.", programName, more,
                         kKindNames[kind]);
    }
  }
}

}  // namespace plenvik

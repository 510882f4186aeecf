// A Reporter that prints nothing and keeps what a front-end shows its caller
// in the caller's own terms: the errors of a conversion that failed, the
// warnings of one that went on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "plenvik/reporter.h"

namespace plenvik {

// A log with a bad checksum in every frame has a message per frame: only
// this many are kept.
inline constexpr std::size_t kMessagesKept = 100;

struct KeptMessage {
  WarningKind kind = WarningKind::kDefinition;
  std::string text;    // one line, without its line end
  bool error = false;  // an error line: of a failed conversion, its reason
};

class KeepingReporter final : public Reporter {
 public:
  // `lineEndRemedy`: the caller's spelling of the LF line end, which the
  // line end warning names (see warningMessage).
  explicit KeepingReporter(std::string_view lineEndRemedy) : lineEndRemedy_(lineEndRemedy) {}

  // An error line, kept for errors(); also a message of kind kDefinition,
  // as only the definition reader reports an error without failing the
  // conversion (a token it had to cut).
  void error(std::string_view line) override;
  void checksumMismatch(std::string_view line) override;
  void warning(const Warning& warning) override;

  // The error lines (the first 64 KiB of them; a log whose every frame fails
  // says the same thing many times) without the last line end; "plenvik:
  // Error: Conversion failed." when there were none.
  std::string errors() const;
  // The first kMessagesKept messages of every kind, in order.
  const std::vector<KeptMessage>& messages() const { return messages_; }
  std::vector<KeptMessage> takeMessages() { return std::move(messages_); }
  // How many messages of `kind` there were, kept or not.
  std::uint64_t count(WarningKind kind) const { return counts_[static_cast<std::size_t>(kind)]; }
  std::uint64_t count() const;
  // How many of them were error lines (of kind kDefinition).
  std::uint64_t errorCount() const { return errorCount_; }

 private:
  void keep(WarningKind kind, std::string_view line, bool error = false);

  std::string lineEndRemedy_;
  std::string errors_;
  std::vector<KeptMessage> messages_;
  std::uint64_t counts_[3] = {};
  std::uint64_t errorCount_ = 0;
};

}  // namespace plenvik

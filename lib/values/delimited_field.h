// One field of a delimited frame, as the number readers take it.
#pragma once

#include <string_view>

namespace plenvik {

// One field of a delimited frame: its text (a view into the frame, valid only
// during the call) and whether it reads as zero.
struct DelimitedField {
  std::string_view text;
  bool readsAsZero;
};

}  // namespace plenvik

#include "delimited/delimited_frames.h"

namespace plenvik {

void DelimitedFrames::delimitedText(const DelimitedFrameText& frame, std::uint64_t position) {
  splitFields_.clear();
  auto nextZero = frame.zeroFields.begin();
  for (std::size_t begin = 0;;) {
    std::size_t end = frame.text.find(frame.delimiter, begin);
    if (end == std::string_view::npos) end = frame.text.size();
    const std::string_view field = frame.text.substr(begin, end - begin);
    // Zero fields are told apart by where they begin: no two fields begin at
    // one byte, even empty ones.
    const bool readsAsZero = nextZero != frame.zeroFields.end() && nextZero->data() == field.data();
    if (readsAsZero) ++nextZero;
    splitFields_.push_back({field, readsAsZero});
    if (end == frame.text.size()) break;
    begin = end + 1;
  }
  delimitedFrame(splitFields_, position);
}

}  // namespace plenvik

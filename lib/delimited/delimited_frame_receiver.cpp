#include "delimited/delimited_frame_receiver.h"

namespace plenvik {

void DelimitedFrameReceiver::delimitedText(const DelimitedFrameText& frame,
                                           std::uint64_t position) {
  splitFields_.clear();
  auto nextZero = frame.zeroFields.begin();
  const char* const text = frame.text.data();
  const std::size_t size = frame.text.size();
  for (std::size_t begin = 0;;) {
    // Fields are mostly a few bytes: a plain loop beats a call per field.
    std::size_t end = begin;
    while (end != size && text[end] != frame.delimiter) ++end;
    const std::string_view field(text + begin, end - begin);
    // Zero fields are told apart by where they begin: no two fields begin at
    // one byte, even empty ones.
    const bool readsAsZero = nextZero != frame.zeroFields.end() && nextZero->data() == field.data();
    if (readsAsZero) ++nextZero;
    splitFields_.push_back({field, readsAsZero});
    if (end == size) break;
    begin = end + 1;
  }
  delimitedFrame(splitFields_, position);
}

}  // namespace plenvik

// The manual page plenvik(1), made from the text of `plenvik --help`, so that
// the two never tell different stories.
#pragma once

#include <string>
#include <string_view>

namespace plenvik::cli {

// Turns a usage text of the shape usageText() has into a man page in roff
// (the man macros): "Usage: " gives the synopsis; the paragraphs before the
// option list the description; a line at the left margin ending in ':' starts
// a section named by its first word, its parenthesised remainder becoming the
// section's first paragraph; an indented line beginning with '-' starts an
// option, whose description runs from column 16 (or after a gap of two
// blanks, where the option is longer) over the lines indented further;
// "Exit status: ..." gives the section EXIT STATUS. Hyphens of options are
// escaped so that they copy as hyphens, and no line begins with a control
// character. `version` goes into the page's header.
std::string manPageFromUsage(std::string_view usage, std::string_view version);

}  // namespace plenvik::cli

#include "man_page.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace plenvik::cli {

namespace {

// The column where the usage text starts an option's description.
constexpr std::size_t kDescriptionColumn = 16;

std::vector<std::string_view> splitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    lines.push_back(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
  }
  return lines;
}

std::string_view trim(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) {
    return {};
  }
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

std::size_t indentOf(std::string_view line) {
  const std::size_t first = line.find_first_not_of(' ');
  return first == std::string_view::npos ? line.size() : first;
}

// Roff text of one word: a backslash printed as such, and the hyphens of a
// word that is an option ("--stats", "'--'") as minus signs, which man pages
// show and copy as the ASCII hyphen a shell needs.
std::string escapeWord(std::string_view word) {
  const std::size_t start = word.find_first_not_of("\"'(");
  const bool isOption = start != std::string_view::npos && word[start] == '-';
  std::string out;
  for (const char c : word) {
    if (c == '\\') {
      out += "\\e";
    } else if (c == '-' && isOption) {
      out += "\\-";
    } else {
      out += c;
    }
  }
  return out;
}

// Roff text of prose: words escaped, single blanks, and a line that would
// begin with a control character ('.' or '\'') made plain with "\&".
std::string escapeText(std::string_view text) {
  std::string out;
  std::size_t position = 0;
  while (position < text.size()) {
    const std::size_t start = text.find_first_not_of(' ', position);
    if (start == std::string_view::npos) {
      break;
    }
    const std::size_t end = std::min(text.find(' ', start), text.size());
    if (!out.empty()) {
      out += ' ';
    }
    out += escapeWord(text.substr(start, end - start));
    position = end;
  }
  if (!out.empty() && (out[0] == '.' || out[0] == '\'')) {
    out.insert(0, "\\&");
  }
  return out;
}

// The synopsis: the program's name in bold and its words in capitals, the
// placeholders, in italics.
std::string synopsis(std::string_view line) {
  const std::string_view rest = trim(line);
  const std::size_t nameEnd = std::min(rest.find(' '), rest.size());
  std::string out = ".B " + std::string(rest.substr(0, nameEnd)) + "\n";
  const std::string words = escapeText(rest.substr(nameEnd));
  std::string marked;
  for (std::size_t i = 0; i < words.size();) {
    std::size_t end = i;
    while (end < words.size() && std::isupper(static_cast<unsigned char>(words[end]))) {
      ++end;
    }
    if (end - i >= 2) {
      marked += "\\fI" + words.substr(i, end - i) + "\\fR";
      i = end;
    } else {
      marked += words[i];
      ++i;
    }
  }
  return out + marked + "\n";
}

// Collects the lines of one paragraph or one option's description and writes
// it out when the next one begins.
class PageWriter {
 public:
  void section(std::string_view name) {
    flush();
    const bool quoted = name.find(' ') != std::string_view::npos;
    page_ += quoted ? ".SH \"" + std::string(name) + "\"\n" : ".SH " + std::string(name) + "\n";
    paragraphs_ = 0;
  }
  void raw(std::string_view roff) {
    flush();
    page_ += roff;
  }
  void option(std::string_view tag) {
    flush();
    page_ += ".TP\n\\fB" + escapeText(tag) + "\\fR\n";
    inOption_ = true;
  }
  void text(std::string_view line) {
    if (!pending_.empty()) {
      pending_ += ' ';
    }
    pending_ += trim(line);
  }
  void endParagraph() {
    flush();
    inOption_ = false;
  }
  bool inOption() const { return inOption_; }
  bool inParagraph() const { return !pending_.empty(); }
  std::string take() {
    flush();
    return std::move(page_);
  }

 private:
  void flush() {
    if (pending_.empty()) {
      return;
    }
    if (!inOption_ && paragraphs_++ > 0) {
      page_ += ".PP\n";
    }
    page_ += escapeText(pending_) + "\n";
    pending_.clear();
  }

  std::string page_;
  std::string pending_;
  bool inOption_ = false;
  int paragraphs_ = 0;
};

// A heading line such as `Options (before the paths; "--" ends them):`.
bool isHeading(std::string_view line) {
  return !line.empty() && line[0] != ' ' && line.back() == ':' &&
         std::isalpha(static_cast<unsigned char>(line[0]));
}

std::string upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return out;
}

}  // namespace

std::string manPageFromUsage(std::string_view usage, std::string_view version) {
  PageWriter page;
  page.raw(".TH PLENVIK 1 \"\" \"plenvik " + std::string(version) + "\" \"User Commands\"\n");
  page.section("NAME");
  page.raw("plenvik \\- convert the raw log of a measuring instrument into columns\n");
  constexpr std::string_view kUsage = "Usage: ";
  constexpr std::string_view kExitStatus = "Exit status:";
  bool described = false;
  for (const std::string_view line : splitLines(usage)) {
    if (trim(line).empty()) {
      page.endParagraph();
    } else if (line.starts_with(kUsage)) {
      page.section("SYNOPSIS");
      page.raw(synopsis(line.substr(kUsage.size())));
    } else if (line.starts_with(kExitStatus)) {
      described = true;
      page.section("EXIT STATUS");
      page.text(line.substr(kExitStatus.size()));
    } else if (isHeading(line)) {
      described = true;
      const std::string_view heading = line.substr(0, line.size() - 1);
      const std::size_t nameEnd = std::min(heading.find(' '), heading.size());
      page.section(upper(heading.substr(0, nameEnd)));
      // "Options (before the paths; ...)": the remark opens the section.
      std::string_view remark = trim(heading.substr(nameEnd));
      if (remark.size() > 2 && remark.front() == '(' && remark.back() == ')') {
        remark = remark.substr(1, remark.size() - 2);
        std::string sentence(remark);
        sentence[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(sentence[0])));
        page.text(sentence + ".");
        page.endParagraph();
      }
    } else if (line[0] == ' ' && indentOf(line) < kDescriptionColumn &&
               line[indentOf(line)] == '-') {
      // The option ends at the description's column, or at the first gap of
      // two blanks where the option runs past that column.
      std::size_t tagEnd = line.find("  ", indentOf(line));
      if (line.size() > kDescriptionColumn && line[kDescriptionColumn - 1] == ' ') {
        tagEnd = std::min(tagEnd, kDescriptionColumn - 1);
      }
      page.option(trim(line.substr(0, tagEnd)));
      if (tagEnd < line.size()) {
        page.text(line.substr(tagEnd));
      }
    } else {
      // Text before any section of its own is the description.
      if (!described && !page.inOption() && !page.inParagraph()) {
        page.section("DESCRIPTION");
        described = true;
      }
      page.text(line);
    }
  }
  page.section("SEE ALSO");
  page.raw("The reference, docs/reference.md in plenvik's source, tells every rule in full.\n");
  return page.take();
}

}  // namespace plenvik::cli

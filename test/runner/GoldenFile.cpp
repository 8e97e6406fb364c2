// Reading and rewriting golden IR test files.
#include "GoldenFile.h"

#include <algorithm>
#include <charconv>
#include <map>

namespace vorn::golden {
namespace {

constexpr std::string_view kRun = "// RUN:";
constexpr std::string_view kCase = "// case:";
constexpr std::string_view kOutputBegin = "// >>> output";
constexpr std::string_view kOutputEnd = "// <<<";

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

// `substr` clamps the length, so an `s` shorter than the prefix compares unequal instead of
// reading past its end.
bool startsWith(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

std::string at(unsigned line, std::string_view what) {
  return "line " + std::to_string(line) + ": " + std::string(what);
}

// `offset` is signed and counts from the annotation's own line: `@-1` names the line above, and no
// suffix means 0.
struct Annotation {
  Severity severity;
  int offset = 0;
  std::string text;
};

// Finds `// error: text` (or warning/note, with an optional @+N/@-N) in a line. Returns 1 when
// found, 0 when the line has none, -1 when one is malformed.
int findAnnotation(std::string_view line, Annotation &out) {
  static constexpr std::pair<std::string_view, Severity> kinds[] = {
      {"error", Severity::Error}, {"warning", Severity::Warning}, {"note", Severity::Note}};
  // Tries every "//" in the line, so an annotation may follow code or another comment. The first
  // well-formed or malformed one ends the search.
  for (size_t pos = line.find("//"); pos != std::string_view::npos;
       pos = line.find("//", pos + 2)) {
    std::string_view rest = line.substr(pos + 2);
    while (!rest.empty() && rest.front() == ' ')
      rest.remove_prefix(1);
    for (auto [word, severity] : kinds) {
      if (!startsWith(rest, word))
        continue;
      std::string_view tail = rest.substr(word.size());
      int offset = 0;
      if (!tail.empty() && tail.front() == '@') {
        tail.remove_prefix(1);
        if (tail.empty() || (tail.front() != '+' && tail.front() != '-'))
          return -1;
        bool negative = tail.front() == '-';
        tail.remove_prefix(1);
        unsigned n = 0;
        // Parsing into an unsigned value refuses a second sign, so `@+-3` is malformed rather than
        // a negative offset.
        auto [ptr, ec] = std::from_chars(tail.data(), tail.data() + tail.size(), n);
        // A missing or huge count cannot name a line of the file.
        if (ec != std::errc() || n > 100000)
          return -1;
        tail.remove_prefix(ptr - tail.data());
        offset = negative ? -static_cast<int>(n) : static_cast<int>(n);
      }
      // Without a colon right after the word or its offset this is ordinary prose, such as "//
      // errors are fine", and the search goes on.
      if (!startsWith(tail, ":"))
        continue;
      out.severity = severity;
      out.offset = offset;
      out.text = std::string(trim(tail.substr(1)));
      return 1;
    }
  }
  return 0;
}

} // namespace

std::optional<Mode> modeFromName(std::string_view name) {
  static constexpr std::pair<std::string_view, Mode> modes[] = {{"roundtrip", Mode::Roundtrip},
                                                                {"verify", Mode::Verify},
                                                                {"fold", Mode::Fold},
                                                                {"generic", Mode::Generic},
                                                                {"bytecode", Mode::Bytecode}};
  for (auto [word, mode] : modes)
    if (word == name)
      return mode;
  return std::nullopt;
}

std::string_view modeName(Mode mode) {
  switch (mode) {
  case Mode::Roundtrip:
    return "roundtrip";
  case Mode::Verify:
    return "verify";
  case Mode::Fold:
    return "fold";
  case Mode::Generic:
    return "generic";
  case Mode::Bytecode:
    return "bytecode";
  }
  return "?";
}

std::string_view severityName(Severity severity) {
  switch (severity) {
  case Severity::Error:
    return "error";
  case Severity::Warning:
    return "warning";
  case Severity::Note:
    return "note";
  }
  return "?";
}

std::string File::caseSource(const Case &c) const {
  // The text ends at the case's last non-blank line, so that an error at the end of the input
  // points to a line of the case.
  unsigned last = std::min<unsigned>(c.lastLine, unsigned(lines.size()));
  while (last >= c.firstLine && last > 0 && trim(lines[last - 1]).empty())
    --last;
  std::string out;
  for (unsigned i = 1; i <= last; ++i) {
    if (i >= c.firstLine)
      out += lines[i - 1];
    if (i < last)
      out += '\n';
  }
  return out;
}

// Collects blocks and annotations in one pass and hands them to their cases afterwards. On failure
// it returns false with `error` set at the first problem found; `out` has been reset and may be
// partly filled, but its cases are assigned only on success.
bool parseFile(std::string_view text, File &out, std::string &error) {
  out = File();
  // A final newline adds no empty line: "a\n" gives one line and "a\n\n" gives two. Dropping the
  // carriage return lets files with either line ending parse alike.
  for (size_t pos = 0; pos < text.size();) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos)
      end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    if (!line.empty() && line.back() == '\r')
      line.remove_suffix(1);
    out.lines.emplace_back(line);
    pos = end + 1;
  }

  bool sawRun = false;
  std::optional<OutputBlock> open;
  std::vector<Case> cases;
  std::vector<std::pair<unsigned, Expectation>> annotations;
  std::vector<OutputBlock> blocks;

  for (unsigned n = 1; n <= out.lines.size(); ++n) {
    std::string_view line = out.lines[n - 1];
    std::string_view t = trim(line);
    // This test comes first because everything up to the end marker is output text: inside a
    // block, "// case: x" is the text "case: x" and starts no case.
    if (open) {
      if (t == kOutputEnd) {
        open->endLine = n;
        blocks.push_back(std::move(*open));
        open.reset();
        continue;
      }
      if (t == "//") {
        open->text += '\n';
        continue;
      }
      // Only the indentation is removed here, not the trailing blanks that `t` has lost, so blanks
      // at the end of a printed line of text still take part in the comparison.
      std::string_view raw = line;
      while (!raw.empty() && (raw.front() == ' ' || raw.front() == '\t'))
        raw.remove_prefix(1);
      if (!startsWith(raw, "// ")) {
        error = at(n, "output line does not start with '// '");
        return false;
      }
      open->text += std::string(raw.substr(3));
      open->text += '\n';
      continue;
    }
    if (startsWith(t, kRun)) {
      if (sawRun) {
        error = at(n, "second RUN line");
        return false;
      }
      sawRun = true;
      // The first word must be the mode; the words after it are flags. `trim` drops repeated
      // spaces between words, so no empty word reaches the lookup.
      std::string_view words = trim(t.substr(kRun.size()));
      bool first = true;
      while (!words.empty()) {
        size_t sp = words.find(' ');
        std::string_view word = words.substr(0, sp);
        words = sp == std::string_view::npos ? std::string_view() : trim(words.substr(sp));
        if (first) {
          auto mode = modeFromName(word);
          if (!mode) {
            error = at(n, "unknown mode '" + std::string(word) + "'");
            return false;
          }
          out.mode = *mode;
          first = false;
        } else if (word == "allow-unregistered") {
          out.allowUnregistered = true;
        } else {
          error = at(n, "unknown flag '" + std::string(word) + "'");
          return false;
        }
      }
      if (first) {
        error = at(n, "RUN line names no mode");
        return false;
      }
      continue;
    }
    if (startsWith(t, kCase)) {
      // A case ends on the line before the next one starts; the last case gets its end after the
      // loop.
      if (!cases.empty())
        cases.back().lastLine = n - 1;
      Case c;
      c.name = std::string(trim(t.substr(kCase.size())));
      c.firstLine = n;
      cases.push_back(std::move(c));
      continue;
    }
    if (t == kOutputBegin) {
      open = OutputBlock{};
      open->beginLine = n;
      continue;
    }
    if (t == kOutputEnd) {
      error = at(n, "'// <<<' without '// >>> output'");
      return false;
    }
    Annotation a;
    int found = findAnnotation(line, a);
    if (found < 0) {
      error = at(n, "malformed diagnostic annotation");
      return false;
    }
    if (found > 0) {
      long target = static_cast<long>(n) + a.offset;
      if (target < 1 || target > static_cast<long>(out.lines.size())) {
        error = at(n, "annotation points outside the file");
        return false;
      }
      Expectation e;
      e.severity = a.severity;
      e.line = static_cast<unsigned>(target);
      e.annotationLine = n;
      e.text = std::move(a.text);
      // Stored under the annotation's own line, not its target, so the case it stands in owns it
      // wherever the offset points.
      annotations.emplace_back(n, std::move(e));
    }
  }
  if (open) {
    error = at(open->beginLine, "output block is not closed with '// <<<'");
    return false;
  }
  if (!sawRun) {
    error = "line 1: no '// RUN: <mode>' line";
    return false;
  }
  // A file without a case line is one unnamed case that spans all its lines.
  if (cases.empty()) {
    cases.push_back(Case{});
    cases.back().firstLine = 1;
  }
  cases.back().lastLine = static_cast<unsigned>(out.lines.size());
  // Usable only now that every case has its last line. Lines above the first case line belong to
  // no case, so a block or annotation there is an error.
  auto caseOf = [&](unsigned line) -> Case * {
    for (Case &c : cases)
      if (line >= c.firstLine && line <= c.lastLine)
        return &c;
    return nullptr;
  };
  for (OutputBlock &b : blocks) {
    Case *c = caseOf(b.beginLine);
    if (!c) {
      error = at(b.beginLine, "output block outside every case");
      return false;
    }
    if (c->output) {
      error = at(b.beginLine, "case has two output blocks");
      return false;
    }
    c->output = std::move(b);
  }
  for (auto &[line, e] : annotations) {
    Case *c = caseOf(line);
    if (!c) {
      error = at(line, "annotation outside every case");
      return false;
    }
    c->expected.push_back(std::move(e));
  }
  out.cases = std::move(cases);
  return true;
}

namespace {

// Writes the form that `parseFile` reads back: an empty line becomes a bare "//", so no trailing
// space is left in the file.
void appendBlock(std::string &out, std::string_view text) {
  out += kOutputBegin;
  out += '\n';
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos)
      end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    if (line.empty())
      out += "//";
    else {
      out += "// ";
      out += line;
    }
    out += '\n';
    pos = end + 1;
  }
  out += kOutputEnd;
  out += '\n';
}

} // namespace

// Replaces or inserts output blocks and copies the other lines unchanged. An empty entry in
// `outputs` leaves its case as it is. Each line written ends with a newline, even if the file's
// last line had none.
std::string rewriteOutputs(const File &file,
                           const std::vector<std::optional<std::string>> &outputs) {
  // Lines whose content is replaced by a new block (begin..end), and lines after which a new
  // block is inserted.
  std::map<unsigned, std::pair<unsigned, const std::string *>> replace;
  // Both maps are keyed by 1-based line and point into `outputs`, which must not change while they
  // are in use.
  std::map<unsigned, const std::string *> insertAfter;
  for (size_t i = 0; i < file.cases.size() && i < outputs.size(); ++i) {
    if (!outputs[i])
      continue;
    const Case &c = file.cases[i];
    if (c.output) {
      replace[c.output->beginLine] = {c.output->endLine, &*outputs[i]};
      continue;
    }
    // Backing over trailing blank lines puts the new block right after the case's text and keeps
    // the blank lines that separate it from the next case.
    unsigned last = c.lastLine;
    while (last > c.firstLine && trim(file.lines[last - 1]).empty())
      --last;
    insertAfter[last] = &*outputs[i];
  }
  std::string out;
  for (unsigned n = 1; n <= file.lines.size(); ++n) {
    if (auto it = replace.find(n); it != replace.end()) {
      appendBlock(out, *it->second.second);
      n = it->second.first;
      continue;
    }
    out += file.lines[n - 1];
    out += '\n';
    if (auto it = insertAfter.find(n); it != insertAfter.end())
      appendBlock(out, *it->second);
  }
  return out;
}

namespace {

std::vector<std::string_view> splitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos)
      end = text.size();
    lines.push_back(text.substr(pos, end - pos));
    pos = end + 1;
  }
  return lines;
}

} // namespace

// Prints a full line diff from a longest common subsequence: expected a, b, c against actual a, c
// gives " a", "-b", " c".
std::string lineDiff(std::string_view expected, std::string_view actual) {
  std::vector<std::string_view> a = splitLines(expected), b = splitLines(actual);
  std::string out;
  // The table below is quadratic; large outputs only get their first difference.
  if (a.size() * b.size() > 4'000'000) {
    size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i])
      ++i;
    // If one text is a prefix of the other, only the longer one has a line to show here.
    out += "first difference at output line " + std::to_string(i + 1) + "\n";
    if (i < a.size())
      out += "-" + std::string(a[i]) + "\n";
    if (i < b.size())
      out += "+" + std::string(b[i]) + "\n";
    return out;
  }
  size_t n = a.size(), m = b.size();
  // `L(i, j)` is the length of the longest common subsequence of the lines from `i` and `j`
  // onward. The extra row and column stay 0 as the base, and filling from the end has the entries
  // each cell needs ready.
  std::vector<unsigned> lcs((n + 1) * (m + 1), 0);
  auto L = [&](size_t i, size_t j) -> unsigned & { return lcs[i * (m + 1) + j]; };
  for (size_t i = n; i-- > 0;)
    for (size_t j = m; j-- > 0;)
      L(i, j) = a[i] == b[j] ? L(i + 1, j + 1) + 1 : std::max(L(i + 1, j), L(i, j + 1));
  size_t i = 0, j = 0;
  // Walks forward, taking the side that keeps the longer common rest; a tie prints the "+" line
  // first. Testing `i == n` before the table lookup keeps `L(i + 1, j)` inside the table.
  while (i < n || j < m) {
    if (i < n && j < m && a[i] == b[j]) {
      out += " " + std::string(a[i]) + "\n";
      ++i, ++j;
    } else if (j < m && (i == n || L(i, j + 1) >= L(i + 1, j))) {
      out += "+" + std::string(b[j]) + "\n";
      ++j;
    } else {
      out += "-" + std::string(a[i]) + "\n";
      ++i;
    }
  }
  return out;
}

} // namespace vorn::golden

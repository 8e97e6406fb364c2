// Source buffers and diagnostic rendering.
#include <vorn/asm/SourceMgr.h>

#include <algorithm>
#include <cstring>

namespace vorn {

// Keeps source texts, maps pointers into them to lines and columns, and renders diagnostics with
// the source line and a caret. The queries share a table of line start offsets, which the first of
// them builds; since building appends, it must run only while the table is empty. To print a
// diagnostic, render finds the buffer by name and takes the line's text from getLine.
void SourceBuffer::buildLineTable() const {
  lineStarts.push_back(0);
  const char *begin = contents.data();
  const char *end = begin + contents.size();
  // memchr scans a word at a time; a large file has millions of lines.
  for (const char *p = begin; p < end;) {
    const void *nl = std::memchr(p, '\n', size_t(end - p));
    if (!nl)
      break;
    p = static_cast<const char *>(nl) + 1;
    // "ab\ncd" gives starts 0 and 3. A final newline adds a start equal to the size, which counts
    // as one more, empty line.
    lineStarts.push_back(static_cast<uint32_t>(p - begin));
  }
}

SourceBuffer::LineColumn SourceBuffer::getLineColumn(const char *ptr) const {
  if (lineStarts.empty())
    buildLineTable();
  // A position outside the buffer has no line.
  if (!contains(ptr))
    return {};
  uint32_t offset = static_cast<uint32_t>(ptr - contents.data());
  auto it = std::upper_bound(lineStarts.begin(), lineStarts.end(), offset);
  unsigned line = static_cast<unsigned>(it - lineStarts.begin());
  return {line, offset - lineStarts[line - 1] + 1};
}

unsigned SourceBuffer::getNumLines() const {
  if (lineStarts.empty())
    buildLineTable();
  return static_cast<unsigned>(lineStarts.size());
}

std::string_view SourceBuffer::getLine(unsigned line) const {
  if (lineStarts.empty())
    buildLineTable();
  if (line == 0 || line > lineStarts.size())
    return {};
  size_t begin = lineStarts[line - 1];
  // The next line's start less one leaves out the '\n'; the last line runs to the end of the
  // buffer.
  size_t end = line < lineStarts.size() ? lineStarts[line] - 1 : contents.size();
  std::string_view text(contents.data() + begin, end - begin);
  if (!text.empty() && text.back() == '\r')
    text.remove_suffix(1);
  return text;
}

const SourceBuffer &SourceMgr::addBuffer(std::string name, std::string contents) {
  return addBuffer(std::move(name), oskel::FileText(std::move(contents)));
}

const SourceBuffer &SourceMgr::addBuffer(std::string name, oskel::FileText contents) {
  // Each buffer is a separate heap object, so the returned reference stays valid as the list
  // grows.
  buffers.push_back(std::make_unique<SourceBuffer>(std::move(name), std::move(contents)));
  return *buffers.back();
}

const SourceBuffer *SourceMgr::findBuffer(std::string_view name) const {
  // Searches newest first, so a name added twice finds the later buffer.
  for (auto it = buffers.rbegin(); it != buffers.rend(); ++it)
    if ((*it)->getName() == name)
      return it->get();
  return nullptr;
}

const SourceBuffer *SourceMgr::findBufferContaining(const char *ptr) const {
  for (auto it = buffers.rbegin(); it != buffers.rend(); ++it)
    if ((*it)->contains(ptr))
      return it->get();
  return nullptr;
}

std::string_view SourceMgr::kindName(DiagnosticKind kind) {
  switch (kind) {
  case DiagnosticKind::Error:
    return "error";
  case DiagnosticKind::Warning:
    return "warning";
  case DiagnosticKind::Note:
    return "note";
  case DiagnosticKind::Remark:
    return "remark";
  }
  return "error";
}

std::string SourceMgr::render(std::string_view name, unsigned line, unsigned column,
                              DiagnosticKind kind, std::string_view message) const {
  std::string out(name);
  if (line != 0) {
    out += ':' + std::to_string(line) + ':' + std::to_string(column);
  }
  out += ": ";
  out += kindName(kind);
  out += ": ";
  out += message;
  out += '\n';
  const SourceBuffer *buffer = line ? findBuffer(name) : nullptr;
  if (!buffer || line > buffer->getNumLines())
    return out;
  std::string_view text = buffer->getLine(line);
  // Control bytes would garble the terminal; show them as '?'.
  std::string shown(text);
  for (char &c : shown)
    if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7f)
      c = '?';
  out += shown;
  out += '\n';
  // Tabs are repeated in the padding so that the caret lines up at any tab width. A column past
  // the text puts the caret just after its last byte.
  for (unsigned i = 1; i < column && i - 1 < text.size(); ++i)
    out += text[i - 1] == '\t' ? '\t' : ' ';
  out += "^\n";
  return out;
}

} // namespace vorn

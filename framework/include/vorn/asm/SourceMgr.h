// Source buffers of the IR text and the rendering of diagnostics against them:
// "file:line:col: error: message", the source line, and a caret under the column.
#pragma once

#include <oskel/Compiler.h>
#include <oskel/SystemMemory.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vorn {

// One named buffer: text held in a string or in the block a file was read into. Line starts are
// found once, on the first position lookup.
class OSKEL_EXPORT SourceBuffer {
public:
  SourceBuffer(std::string name, std::string contents)
      : SourceBuffer(std::move(name), oskel::FileText(std::move(contents))) {}
  SourceBuffer(std::string name, oskel::FileText contents)
      : name(std::move(name)), file(std::move(contents)), contents(file.getText()) {}

  const std::string &getName() const { return name; }
  std::string_view getContents() const { return contents; }
  bool contains(const char *ptr) const {
    return ptr >= contents.data() && ptr <= contents.data() + contents.size();
  }

  struct LineColumn {
    unsigned line = 0;   // 1-based
    unsigned column = 0; // 1-based, in bytes
  };
  // Line and column of a position inside the buffer (the end counts as inside).
  LineColumn getLineColumn(const char *ptr) const;
  // Text of a 1-based line without its line end; empty when out of range.
  std::string_view getLine(unsigned line) const;
  unsigned getNumLines() const;

private:
  void buildLineTable() const;

  std::string name;
  oskel::FileText file;
  // A view of file's text, which stays in place while the buffer lives.
  std::string_view contents;
  mutable std::vector<uint32_t> lineStarts;
};

enum class DiagnosticKind { Error, Warning, Note, Remark };

// Holds the buffers of one run (the tool's input chunks, the runner's cases) and renders
// diagnostics that point into them.
class OSKEL_EXPORT SourceMgr {
public:
  // Adds a buffer; the returned reference stays valid for the manager's lifetime.
  const SourceBuffer &addBuffer(std::string name, std::string contents);
  const SourceBuffer &addBuffer(std::string name, oskel::FileText contents);
  // The buffer of that name added last, or null.
  const SourceBuffer *findBuffer(std::string_view name) const;
  const SourceBuffer *findBufferContaining(const char *ptr) const;

  // "name:line:col: kind: message\n", then the source line and a caret line when the buffer of
  // that name holds the line. Line 0 renders "name: kind: message".
  std::string render(std::string_view name, unsigned line, unsigned column, DiagnosticKind kind,
                     std::string_view message) const;

  static std::string_view kindName(DiagnosticKind kind);

private:
  std::vector<std::unique_ptr<SourceBuffer>> buffers;
};

} // namespace vorn

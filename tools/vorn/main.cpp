// vorn: read IR (text, or bytecode told apart by its magic), verify, optionally fold, print.
#include "Driver.h"

#include <vorn/Diagnostics.h>

#include <oskel/SystemMemory.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr const char *kUsage =
    "usage: vorn [options] [input]\n"
    "Reads IR from the input file (standard input when none or '-'), verifies it and prints it.\n"
    "\n"
    "options:\n"
    "  -o FILE               write the output to FILE instead of standard output\n"
    "  --fold                fold constant operations before printing\n"
    "  --generic             print every operation in generic form\n"
    "  --no-verify           do not verify the IR\n"
    "  --split-input-file    process each chunk separated by a line '// -----' alone\n"
    "  --allow-unregistered  accept operations of unregistered dialects\n"
    "  --print-locations     print the location of every operation\n"
    "  --emit-bytecode       write bytecode instead of text (read back by its magic)\n"
    "  --help                show this text\n"
    "  --version             show the version\n"
    "Exit status: 0 on success, 1 when any error was reported, 2 on bad usage.\n";

struct Chunk {
  unsigned firstLine; // 1-based line of the chunk's first line in the input
  std::string text;
};

// Chunks between lines that are exactly "// -----" (spaces around allowed).
std::vector<Chunk> splitChunks(std::string_view text) {
  std::vector<Chunk> chunks{{1, std::string()}};
  unsigned line = 1;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    size_t next = end == std::string::npos ? text.size() : end + 1;
    std::string_view l(text.data() + pos, (end == std::string::npos ? text.size() : end) - pos);
    while (!l.empty() && (l.back() == ' ' || l.back() == '\r' || l.back() == '\t'))
      l.remove_suffix(1);
    while (!l.empty() && (l.front() == ' ' || l.front() == '\t'))
      l.remove_prefix(1);
    if (l == "// -----")
      chunks.push_back({line + 1, std::string()});
    else
      chunks.back().text.append(text.substr(pos, next - pos));
    ++line;
    pos = next;
  }
  return chunks;
}

// The output: standard output, or a file opened at the first write or at the end, so that a run
// that fails before printing still leaves the file, empty. Text goes out as it is printed.
class Output final : public oskel::raw_ostream {
public:
  explicit Output(std::string path) : raw_ostream(true), Path(std::move(path)) {}
  ~Output() override { close(); }

  // Opens the file if no write did; false when it could not be opened or written.
  bool close() {
    open();
    if (File && File != stdout && std::fclose(File) != 0)
      Failed = true;
    if (File == stdout && std::fflush(stdout) != 0)
      Failed = true;
    File = nullptr;
    return !Failed;
  }

private:
  void open() {
    if (File || Failed)
      return;
    File = Path == "-" ? stdout : std::fopen(Path.c_str(), "wb");
    Failed = File == nullptr;
  }
  void write_impl(const char *ptr, std::size_t size) override {
    open();
    // A failed output drops the text; close() reports it.
    if (File && std::fwrite(ptr, 1, size, File) != size)
      Failed = true;
  }

  std::string Path;
  std::FILE *File = nullptr;
  bool Failed = false;
};

vorn::DiagnosticKind kindOf(vorn::DiagnosticSeverity severity) {
  switch (severity) {
  case vorn::DiagnosticSeverity::Note:
    return vorn::DiagnosticKind::Note;
  case vorn::DiagnosticSeverity::Warning:
    return vorn::DiagnosticKind::Warning;
  case vorn::DiagnosticSeverity::Remark:
    return vorn::DiagnosticKind::Remark;
  case vorn::DiagnosticSeverity::Error:
    break;
  }
  return vorn::DiagnosticKind::Error;
}

} // namespace

int main(int argc, char **argv) {
  std::string input = "-", output = "-";
  bool split = false, haveInput = false, emitBytecode = false;
  vorn::driver::RunOptions options;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (arg == "--version") {
      std::puts("vorn 0.1.0");
      return 0;
    }
    if (arg == "-o") {
      if (i + 1 == argc) {
        std::fputs("vorn: -o needs a file name\n", stderr);
        return 2;
      }
      output = argv[++i];
    } else if (arg == "--fold") {
      options.fold = true;
    } else if (arg == "--generic") {
      options.printer.generic = true;
    } else if (arg == "--no-verify") {
      options.verify = false;
    } else if (arg == "--split-input-file") {
      split = true;
    } else if (arg == "--allow-unregistered") {
      options.parser.allowUnregistered = true;
    } else if (arg == "--print-locations") {
      options.printer.printLocations = true;
    } else if (arg == "--emit-bytecode") {
      emitBytecode = true;
      options.print = false;
    } else if (arg.size() > 1 && arg[0] == '-') {
      std::fprintf(stderr, "vorn: unknown option '%s' (see --help)\n", arg.c_str());
      return 2;
    } else if (haveInput) {
      std::fputs("vorn: only one input file is allowed\n", stderr);
      return 2;
    } else {
      input = arg;
      haveInput = true;
    }
  }

  oskel::FileText text;
  bool opened = false;
  if (!oskel::FileText::read(input, text, opened)) {
    std::fprintf(stderr, opened ? "vorn: cannot read '%s'\n" : "vorn: cannot open '%s'\n",
                 input.c_str());
    return 1;
  }
  std::string name = input == "-" ? "<stdin>" : input;

  vorn::VORNContext context;
  vorn::driver::loadAllDialects(context);
  if (options.parser.allowUnregistered)
    context.allowUnregisteredDialects();
  vorn::SourceMgr sources;
  bool hadError = false;
  std::string diagnostics;
  vorn::ScopedDiagnosticHandler handler(&context, [&](vorn::Diagnostic &diag) {
    auto render = [&](const vorn::Diagnostic &d) {
      unsigned line = 0, column = 0;
      std::string file = name;
      if (auto fl = oskel::dyn_cast<vorn::FileLineColLoc>(vorn::LocationAttr(d.getLocation()))) {
        file = fl.getFilename().getValue().str();
        line = fl.getLine();
        column = fl.getColumn();
      }
      diagnostics += sources.render(file, line, column, kindOf(d.getSeverity()), d.str());
    };
    hadError |= diag.getSeverity() == vorn::DiagnosticSeverity::Error;
    render(diag);
    for (const auto &note : diag.getNotes())
      render(*note);
    std::fputs(diagnostics.c_str(), stderr);
    diagnostics.clear();
    return oskel::success();
  });

  std::vector<Chunk> chunks;
  if (split)
    chunks = splitChunks(text.getText());
  else
    chunks.push_back({1, std::string()});
  Output stream(output);
  // One chunk of text prints straight to the output; chunks and bytecode are gathered first.
  if (!split && !emitBytecode)
    options.printStream = &stream;
  std::string out;
  for (size_t i = 0; i < chunks.size(); ++i) {
    // Leading line ends keep positions those of the whole file; a whole file is taken as it was
    // read, without a copy.
    const vorn::SourceBuffer &buffer =
        split ? sources.addBuffer(name, std::string(chunks[i].firstLine - 1, '\n') + chunks[i].text)
              : sources.addBuffer(name, std::move(text));
    std::string printed, failure;
    vorn::OwningOpRef kept;
    bool chunkFailed =
        oskel::failed(vorn::driver::runBuffer(buffer, context, options, printed, failure, &kept));
    if (chunkFailed) {
      hadError = true;
      if (!failure.empty())
        std::fprintf(stderr, "%s: error: %s\n", name.c_str(), failure.c_str());
    }
    if (emitBytecode && kept && !chunkFailed) {
      const vorn::driver::BytecodeHooks &bc = vorn::driver::getBytecodeHooks();
      oskel::raw_string_ostream os(printed);
      if (!bc.write || oskel::failed(bc.write(kept.get(), os)))
        hadError = true;
      os.flush();
    }
    // Freed by the system at exit, like the context (see the end of main).
    (void)kept.release();
    if (i)
      out += "// -----\n";
    if (out.empty())
      out = std::move(printed);
    else
      out += printed;
  }

  stream.write(out.data(), out.size());
  if (!stream.close() && output != "-") {
    std::fprintf(stderr, "vorn: cannot write '%s'\n", output.c_str());
    return 1;
  }
  std::fflush(stdout);
  std::fflush(stderr);
  // Tearing down a large IR costs as much as reading it; the process ends here instead, and the
  // system takes its memory back.
  std::_Exit(hadError ? 1 : 0);
}

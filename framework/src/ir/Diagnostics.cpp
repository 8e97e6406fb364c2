// Diagnostics: building, reporting once, handlers and the default report to standard error.
#include <vorn/Diagnostics.h>
#include <vorn/Operation.h>

#include <oskel/raw_ostream.h>

#include <cstdio>
#include <mutex>
#include <vector>

namespace vorn {

// Collects a message piece by piece and delivers it once. A Diagnostic keeps a list of arguments:
// text is copied in, while types and attributes stay as handles and are turned into text on
// printing. An InFlightDiagnostic holds it while the caller streams into it, and its report, at
// the latest on destruction, moves it to the engine. The engine offers it to its handlers until
// one accepts, and otherwise prints errors and warnings to stderr. The free emit functions find
// the engine through the location's context, so a null location gives an inactive diagnostic.
void DiagnosticArgument::print(oskel::raw_ostream &os) const {
  switch (TheKind) {
  case Kind::String:
    os << Text;
    break;
  case Kind::Integer:
    os << static_cast<long long>(Int);
    break;
  case Kind::Unsigned:
    os << static_cast<unsigned long long>(UInt);
    break;
  case Kind::Double:
    os << Dbl;
    break;
  case Kind::Type:
    TheType.print(os);
    break;
  case Kind::Attribute:
    Attr.print(os);
    break;
  }
}

Diagnostic::Diagnostic(Location loc, DiagnosticSeverity severity) : Loc(loc), Severity(severity) {}
// Moving keeps the argument views valid: each owned string sits behind a unique_ptr, so its
// address does not change when the vectors move.
Diagnostic::Diagnostic(Diagnostic &&) noexcept = default;
Diagnostic &Diagnostic::operator=(Diagnostic &&) noexcept = default;
Diagnostic::~Diagnostic() = default;

Diagnostic &Diagnostic::operator<<(const char *text) {
  // A null pointer counts as empty text, since building a std::string from null is undefined.
  return *this << std::string(text ? text : "");
}
Diagnostic &Diagnostic::operator<<(oskel::StringRef text) {
  // Views may point into buffers that die before the report; keep a copy.
  return *this << std::string(text);
}
Diagnostic &Diagnostic::operator<<(std::string text) {
  // Each string gets its own heap object because the argument below only views it. Held by value,
  // a short string kept inside the std::string object would move when the vector grows, leaving
  // the view dangling.
  OwnedStrings.push_back(std::make_unique<std::string>(std::move(text)));
  Arguments.push_back(DiagnosticArgument(oskel::StringRef(*OwnedStrings.back())));
  return *this;
}
Diagnostic &Diagnostic::operator<<(char c) { return *this << std::string(1, c); }
Diagnostic &Diagnostic::append(std::int64_t value) {
  Arguments.push_back(DiagnosticArgument(value));
  return *this;
}
Diagnostic &Diagnostic::append(std::uint64_t value) {
  Arguments.push_back(DiagnosticArgument(value));
  return *this;
}
Diagnostic &Diagnostic::operator<<(double value) {
  Arguments.push_back(DiagnosticArgument(value));
  return *this;
}
Diagnostic &Diagnostic::operator<<(Type type) {
  Arguments.push_back(DiagnosticArgument(type));
  return *this;
}
Diagnostic &Diagnostic::operator<<(Attribute attr) {
  Arguments.push_back(DiagnosticArgument(attr));
  return *this;
}
Diagnostic &Diagnostic::operator<<(Location loc) {
  // The location joins the message as an attribute argument; it does not change where the
  // diagnostic itself is reported.
  return *this << Attribute(static_cast<LocationAttr>(loc));
}
Diagnostic &Diagnostic::operator<<(const OperationName &name) {
  return *this << name.getStringRef();
}
Diagnostic &Diagnostic::operator<<(Operation &op) {
  std::string text;
  oskel::raw_string_ostream os(text);
  // Printed right away, so the text shows the operation as it is now and stays usable if the
  // operation is changed or erased before the report.
  op.print(os);
  return *this << std::move(text);
}
Diagnostic &Diagnostic::operator<<(Value value) {
  std::string text;
  oskel::raw_string_ostream os(text);
  // Turned into text at once, as for operations, so no argument refers to the value later.
  value.print(os);
  return *this << std::move(text);
}
// Each type and each separator is an argument of its own: three types append five arguments,
// printed as "a, b, c". An empty list appends nothing.
Diagnostic &Diagnostic::operator<<(oskel::ArrayRef<Type> types) {
  for (std::size_t i = 0; i < types.size(); ++i) {
    if (i)
      *this << ", ";
    *this << types[i];
  }
  return *this;
}
Diagnostic &Diagnostic::operator<<(TypeRange types) {
  for (std::size_t i = 0; i < types.size(); ++i) {
    if (i)
      *this << ", ";
    *this << types[i];
  }
  return *this;
}

// Gives the message text alone, without location, severity or notes.
std::string Diagnostic::str() const {
  std::string text;
  oskel::raw_string_ostream os(text);
  print(os);
  return text;
}
void Diagnostic::print(oskel::raw_ostream &os) const {
  for (const DiagnosticArgument &arg : Arguments)
    arg.print(os);
}
Diagnostic &Diagnostic::attachNote(std::optional<Location> loc) {
  // A missing or null location falls back to that of the parent. Notes are heap objects, so the
  // returned reference survives the attaching of further notes.
  Notes.push_back(std::make_unique<Diagnostic>(loc && *loc ? *loc : Loc, DiagnosticSeverity::Note));
  return *Notes.back();
}

InFlightDiagnostic::InFlightDiagnostic(DiagnosticEngine *owner, Diagnostic &&diag)
    : Owner(owner), Diag(std::move(diag)) {}
InFlightDiagnostic::InFlightDiagnostic(InFlightDiagnostic &&other) noexcept
    : Owner(other.Owner), Diag(std::move(other.Diag)) {
  // A moved-from optional still holds a value, so without this reset the source would count as
  // active and report an emptied diagnostic on destruction.
  other.Diag.reset();
  other.Owner = nullptr;
}
InFlightDiagnostic &InFlightDiagnostic::operator=(InFlightDiagnostic &&other) noexcept {
  if (this != &other) {
    // Whatever this object still holds is delivered before it is overwritten. The self-assignment
    // test matters here, as otherwise the object would report its own content and end up empty.
    report();
    Owner = other.Owner;
    Diag = std::move(other.Diag);
    other.Diag.reset();
    other.Owner = nullptr;
  }
  return *this;
}
InFlightDiagnostic::~InFlightDiagnostic() { report(); }
Diagnostic &InFlightDiagnostic::attachNote(std::optional<Location> loc) {
  // An inactive diagnostic still hands out a note to write into; it goes nowhere.
  static thread_local std::optional<Diagnostic> sink;
  if (!isActive()) {
    // Made anew on each call, so a note from an earlier inactive call on this thread must no
    // longer be used.
    sink.emplace(Location(), DiagnosticSeverity::Note);
    return *sink;
  }
  return Diag->attachNote(loc);
}
void InFlightDiagnostic::report() {
  if (!isActive())
    return;
  // Taken out and cleared before the engine is called, so a second report, from the destructor or
  // from within a handler, finds nothing to send.
  Diagnostic diag = std::move(*Diag);
  Diag.reset();
  if (Owner)
    Owner->emit(std::move(diag));
}
// Drops the diagnostic unreported; the destructor then has nothing to deliver.
void InFlightDiagnostic::abandon() {
  Diag.reset();
  Owner = nullptr;
}

struct DiagnosticEngine::Impl {
  std::recursive_mutex Mutex;
  std::vector<std::pair<HandlerID, HandlerTy>> Handlers;
  // Ids count up from 1 and are not handed out again after an erase.
  HandlerID NextID = 1;
};

DiagnosticEngine::DiagnosticEngine() : TheImpl(std::make_unique<Impl>()) {}
DiagnosticEngine::~DiagnosticEngine() = default;

DiagnosticEngine::HandlerID DiagnosticEngine::registerHandler(HandlerTy handler) {
  std::lock_guard<std::recursive_mutex> lock(TheImpl->Mutex);
  HandlerID id = TheImpl->NextID++;
  TheImpl->Handlers.emplace_back(id, std::move(handler));
  return id;
}
// An unknown id is ignored. Erasing keeps the order of the remaining handlers, on which the
// newest-first search in emit relies.
void DiagnosticEngine::eraseHandler(HandlerID id) {
  std::lock_guard<std::recursive_mutex> lock(TheImpl->Mutex);
  auto &handlers = TheImpl->Handlers;
  for (auto it = handlers.begin(); it != handlers.end(); ++it)
    if (it->first == id) {
      handlers.erase(it);
      return;
    }
}

// Only builds the diagnostic; handlers see it when the returned object reports.
InFlightDiagnostic DiagnosticEngine::emit(Location loc, DiagnosticSeverity severity) {
  return InFlightDiagnostic(this, Diagnostic(loc, severity));
}

namespace {
const char *severityText(DiagnosticSeverity severity) {
  switch (severity) {
  case DiagnosticSeverity::Note:
    return "note";
  case DiagnosticSeverity::Warning:
    return "warning";
  case DiagnosticSeverity::Error:
    return "error";
  case DiagnosticSeverity::Remark:
    return "remark";
  }
  // Reached only for a value outside the enumerators.
  return "error";
}
// Prints a line such as "in.txt:3:7: error: text", then each note in the same form by recursion. A
// location of another kind, or a null one, leaves out the prefix, and the line starts with the
// severity.
void printDefault(const Diagnostic &diag, oskel::raw_ostream &os) {
  if (auto file = oskel::dyn_cast_or_null<FileLineColLoc>(Attribute(diag.getLocation())))
    os << file.getFilename().getValue() << ":" << file.getLine() << ":" << file.getColumn() << ": ";
  os << severityText(diag.getSeverity()) << ": ";
  diag.print(os);
  os << "\n";
  for (const auto &note : diag.getNotes())
    printDefault(*note, os);
}
} // namespace

namespace {
// Counts for the thread across all engines, not for one context, so a caller learns something from
// the difference between two readings.
thread_local std::uint64_t reportedOnThisThread = 0;
} // namespace

std::uint64_t DiagnosticEngine::getNumReportedOnThisThread() { return reportedOnThisThread; }

void DiagnosticEngine::emit(Diagnostic &&diag) {
  // Counted before any handler runs, so diagnostics that a handler swallows, and remarks that
  // nobody prints, are included.
  ++reportedOnThisThread;
  // Handlers run under the lock, one diagnostic at a time, most recent first.
  std::lock_guard<std::recursive_mutex> lock(TheImpl->Mutex);
  auto &handlers = TheImpl->Handlers;
  for (auto it = handlers.rbegin(); it != handlers.rend(); ++it)
    if (it->second && oskel::succeeded(it->second(diag)))
      return;
  if (diag.getSeverity() == DiagnosticSeverity::Error ||
      diag.getSeverity() == DiagnosticSeverity::Warning) {
    oskel::raw_fd_ostream err(stderr, false, true);
    printDefault(diag, err);
  }
}

ScopedDiagnosticHandler::ScopedDiagnosticHandler(VORNContext *context,
                                                 DiagnosticEngine::HandlerTy handler)
    : Context(context), ID(context->getDiagEngine().registerHandler(std::move(handler))) {}
// Erases by id rather than by position, so scopes may end in any order. The context must outlive
// this object.
ScopedDiagnosticHandler::~ScopedDiagnosticHandler() { Context->getDiagEngine().eraseHandler(ID); }

namespace {
InFlightDiagnostic emitAt(Location loc, DiagnosticSeverity severity, oskel::StringRef message) {
  // Without a location there is no context to report in.
  if (!loc)
    return InFlightDiagnostic();
  // Nothing is reported yet: the caller can still stream text or attach notes to the returned
  // object.
  InFlightDiagnostic diag = loc.getContext()->getDiagEngine().emit(loc, severity);
  if (!message.empty())
    diag << std::string(message);
  return diag;
}
} // namespace

InFlightDiagnostic emitError(Location loc) { return emitAt(loc, DiagnosticSeverity::Error, {}); }
InFlightDiagnostic emitError(Location loc, oskel::StringRef message) {
  return emitAt(loc, DiagnosticSeverity::Error, message);
}
InFlightDiagnostic emitWarning(Location loc) {
  return emitAt(loc, DiagnosticSeverity::Warning, {});
}
InFlightDiagnostic emitWarning(Location loc, oskel::StringRef message) {
  return emitAt(loc, DiagnosticSeverity::Warning, message);
}
InFlightDiagnostic emitRemark(Location loc) { return emitAt(loc, DiagnosticSeverity::Remark, {}); }
InFlightDiagnostic emitRemark(Location loc, oskel::StringRef message) {
  return emitAt(loc, DiagnosticSeverity::Remark, message);
}

} // namespace vorn

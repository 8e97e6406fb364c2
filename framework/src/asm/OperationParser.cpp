// Parsing operations, regions, blocks and SSA values, and the parser handed to hooks.
#include "OperationParser.h"

#include <vorn/Dialect.h>
#include <vorn/Interfaces.h>
#include <vorn/OpDefinition.h>
#include <vorn/asm/AsmText.h>

#include <charconv>
#include <cstring>

namespace vorn::asmtext {

using oskel::failure;
using oskel::OptionalParseResult;
using oskel::ParseResult;
using oskel::SMLoc;
using oskel::success;

// Turns the text of operations into IR in one pass, with one lexical scope per region plus one for
// the top level. Each operation is read in its quoted generic form or by a hook, created, appended
// to its block, and then its result names are defined. A value used before its definition gets a
// typed placeholder that the definition replaces, while a block named before its header is held by
// the scope until a region takes it. Closing a scope reports names still undefined and removes its
// definitions. A failure returns at once and leaves scopes and placeholders standing for the
// destructor.
OperationParser::OperationParser(ParserState &state, const ParseConfig &config)
    : Parser(state), config(config),
      placeholderName("builtin.unresolved_forward_reference", state.context) {}

// Cleans up what an early return left behind. A scope that popScope closed is gone from the stack,
// so the scopes found here belong to a failed parse.
OperationParser::~OperationParser() {
  // Emptied after each operation, the states hold nothing of the IR by now.
  statePool.clear();
  // After a failure, blocks that were only referenced belong to no region yet.
  for (Scope &scope : scopes)
    for (Block *block : scope.unplaced)
      delete block;
  // Placeholders still standing belong to a failed parse; their users are gone by now.
  for (auto &[name, refs] : forwardRefs)
    for (ForwardRef &ref : refs)
      if (ref.placeholder) {
        // The uses are dropped first, since an operation must not be destroyed while something
        // still refers to its result.
        ref.placeholder->dropAllUses();
        ref.placeholder->destroy();
      }
}

// Succeeds in every case; the result type lets callers test it like the other steps. Each
// successful path must match it with popScope.
ParseResult OperationParser::pushScope() {
  scopes.emplace_back();
  return success();
}

// Checks first, then forgets the scope's names. An error doesn't stop the cleanup: the scope is
// popped either way, and the first problem found is the one reported.
ParseResult OperationParser::popScope() {
  Scope &scope = scopes.back();
  ParseResult result = success();
  // These names had their first forward use in this scope. A definition erases the entry from
  // forwardRefs, so a missing entry means the name was resolved.
  for (std::string_view name : scope.forwardNames) {
    auto it = forwardRefs.find(name);
    if (it == forwardRefs.end())
      continue;
    for (ForwardRef &ref : it->second)
      if (ref.placeholder) {
        if (result.succeeded())
          result = emitError(ref.loc, "use of undefined value '%" + std::string(name) + "'");
      }
  }
  for (auto &[name, loc] : scope.blockUses)
    if (!scope.blockDefs.count(name) && result.succeeded())
      result = emitError(loc, "reference to an undefined block '^" + std::string(name) + "'");
  // Each name added to the table is also recorded in the scope that defined it. Equal sizes
  // therefore prove that no outer scope has a name left in the table.
  if (scope.names.size() == values.size()) {
    // Every name of the table is this scope's (a function body, usually): drop them at once
    // instead of one probe each.
    values.clear();
    numbersInTable = 0;
  } else {
    // Outer names share the table, so this scope's names go one by one. The split tells whether a
    // name was counted in numbersInTable, which must stay exact because a lookup skips the table
    // when it is zero.
    for (std::string_view name : scope.names) {
      std::string_view prefix;
      if (splitNumber(name, prefix) != kNoNumber)
        --numbersInTable;
      values.erase(name);
    }
  }
  // Runs are half-open: {table, 5, 8} clears slots 5, 6 and 7. The pages and the counts of stored
  // numbers stay, so a later region can reuse the pages and the bounds in defineValues never
  // shrink.
  for (const Scope::NumberRun &run : scope.numberRuns)
    for (uint32_t n = run.first; n < run.last; ++n)
      *numberedSlot(run.table, n) = 0;
  // The last definition may have been this scope's.
  lastDefinedSlot = 0;
  scopes.pop_back();
  return result;
}

// Splits a name into a prefix and a trailing number: "arg12" gives "arg" and 12, and "7" gives an
// empty prefix and 7. Names such as "x", "x07" or one ending in ten digits give kNoNumber and
// leave `prefix` untouched.
uint32_t OperationParser::splitNumber(std::string_view name, std::string_view &prefix) {
  // One pass from the end; nine digits always fit 32 bits.
  uint32_t n = 0, scale = 1;
  size_t i = name.size(), digits = 0;
  while (i > 0) {
    // The subtraction is unsigned, so characters below '0' wrap to large values and one comparison
    // rejects everything that isn't a digit.
    uint32_t digit = uint32_t(static_cast<unsigned char>(name[i - 1])) - '0';
    if (digit > 9)
      break;
    if (++digits > 9)
      return kNoNumber;
    // For "arg12" this adds 2 * 1, then 1 * 10. After the ninth digit the scale is 1000000000,
    // which still fits.
    n += digit * scale;
    scale *= 10;
    --i;
  }
  // A leading zero would make two names one number.
  if (digits == 0 || (digits > 1 && name[i] == '0'))
    return kNoNumber;
  prefix = name.substr(0, i);
  return n;
}

// Gives the index of the table for a prefix. A lookup passes `create` as false so that merely
// using an unknown name adds no table; it then gets kNoNumber.
uint32_t OperationParser::prefixTableOf(std::string_view prefix, bool create) {
  if (!create) {
    uint32_t *found = prefixTables.find(prefix);
    return found ? *found : kNoNumber;
  }
  bool inserted;
  uint32_t &index = prefixTables.insert(prefix, inserted);
  // A new prefix takes the next free index. Tables are only appended, so an index kept in a
  // scope's run stays valid.
  if (inserted) {
    index = uint32_t(numberedTables.size());
    numberedTables.emplace_back();
  }
  return index;
}

// The high bits of n choose the page and the low kPageBits choose the slot in it. With 8 page
// bits, for example, 300 is slot 44 of page 1. Null means the page was never made, which is
// different from a slot holding zero, a number not defined.
uintptr_t *OperationParser::numberedSlot(uint32_t table, uint32_t n) {
  auto &pages = numberedTables[table].pages;
  size_t page = n >> kPageBits;
  if (page >= pages.size() || !pages[page])
    return nullptr;
  return &pages[page][n & ((1u << kPageBits) - 1)];
}

// The slots keep their tag in the low bits (see decodeSlot).
static_assert(alignof(Operation) >= 4 && alignof(detail::ValueImpl) >= 4,
              "slots keep their tag in the low bits of a pointer");

// Packs a definition into one word: tag 1 for an operation's first result named alone, 2 for a
// block argument, 3 for an index into wideDefs. Every tag is nonzero, so no definition can look
// like an empty slot.
inline uintptr_t OperationParser::encodeSlot(const ValueDef &def) {
  if (def.op && def.first == 0 && def.count == 1)
    return reinterpret_cast<uintptr_t>(def.op) | 1;
  if (!def.op)
    return reinterpret_cast<uintptr_t>(def.arg) | 2;
  // Reached by a group of several results and by a result that isn't the first. In "%a, %b = ...",
  // %a fits the short form but %b has first = 1 and lands here. Index 2 is stored as (2 << 2) | 3
  // = 11.
  wideDefs.push_back(def);
  return (uintptr_t(wideDefs.size() - 1) << 2) | 3;
}

// Searches in the two places where defineValues can put a name: the numbered pages, then the table
// of names. `def` is set only when the result is true.
bool OperationParser::lookupInTables(std::string_view name, ValueDef &def) {
  std::string_view prefix;
  uint32_t n = splitNumber(name, prefix);
  if (n != kNoNumber) {
    uint32_t table = tableOf(prefix, false);
    if (uintptr_t *slot = table == kNoNumber ? nullptr : numberedSlot(table, n); slot && *slot) {
      def = decodeSlot(*slot);
      return true;
    }
    // A number defined while the pages were still too few for it sits in the table.
    if (numbersInTable == 0)
      return false;
  }
  if (uintptr_t *found = values.find(name)) {
    def = decodeSlot(*found);
    return true;
  }
  return false;
}

// Keeps the text of the number after n ready, so that defineValues can recognise the next name of
// an ascending sequence by comparing text instead of splitting it.
inline void OperationParser::expectPlainNumberAfter(uint32_t n) {
  // Nine digits at most, as splitNumber reads.
  if (n >= 999999999u) {
    // With kNoNumber set, defineValues skips the comparison. The text of 1000000000 would
    // otherwise match a name that splitNumber doesn't take as a number, and definition and lookup
    // would disagree.
    nextPlainNumber = kNoNumber;
    return;
  }
  // The sequence was broken or has just begun, so the text is written afresh. After %7 the buffer
  // holds "8"; if %8 comes next, the code below turns it into "9" in place.
  if (nextPlainNumber != n) {
    auto [end, error] = std::to_chars(nextPlainText, nextPlainText + sizeof(nextPlainText), n + 1);
    nextPlainLength = uint8_t(end - nextPlainText);
    nextPlainNumber = n + 1;
    return;
  }
  // The text of n is there already: add one to its last digit, carrying over the nines.
  size_t i = nextPlainLength;
  // "199" becomes "100" here, and the digit where the loop stops is then raised, giving "200".
  while (i > 0 && nextPlainText[i - 1] == '9')
    nextPlainText[--i] = '0';
  // All digits were nines: "99" has become "00", so the text moves up one place and a leading '1'
  // makes it "100".
  if (i == 0) {
    std::memmove(nextPlainText + 1, nextPlainText, nextPlainLength);
    nextPlainText[0] = '1';
    ++nextPlainLength;
  } else {
    ++nextPlainText[i - 1];
  }
  nextPlainNumber = n + 1;
}

// Stores a name in exactly one place, a numbered page or the name table, and records it in the
// current scope so that popScope can remove it. Uses that came before the definition are resolved
// last, when the name itself is in place.
ParseResult OperationParser::defineValues(std::string_view name, const ValueDef &def, SMLoc loc) {
  std::string_view prefix;
  // When the expected text matches, `prefix` stays empty, which is right because that text
  // consists of digits alone.
  uint32_t n = nextPlainNumber != kNoNumber &&
                       sameText(name, std::string_view(nextPlainText, nextPlainLength))
                   ? nextPlainNumber
                   : splitNumber(name, prefix);
  uint32_t table = n == kNoNumber ? kNoNumber : tableOf(prefix, true);
  if (table == 0)
    expectPlainNumberAfter(n);
  // A table's pages stay below twice its numbers stored so far, and all pages within a budget
  // that grows with all numbers stored, so their memory follows the definitions.
  size_t page = n >> kPageBits;
  // Says whether n may live in a page, making the page if needed. A false answer is no error: the
  // name then goes to the name table.
  auto pageReady = [&] {
    NumberedTable &t = numberedTables[table];
    // With nothing stored yet, only numbers below one page size pass. A single huge number
    // therefore can't stretch the page list.
    if (n >= 2 * t.stored + (size_t(1) << kPageBits))
      return false;
    if (page < t.pages.size() && t.pages[page])
      return true;
    // The budget is shared by all prefixes. It begins at two pages and grows by two for each full
    // page's worth of numbers stored, so many prefixes with one number each can't claim a page
    // apiece.
    if (pagesMade >= 2 + 2 * (numberedStored >> kPageBits))
      return false;
    // Pages skipped over stay null, which numberedSlot checks for.
    if (page >= t.pages.size())
      t.pages.resize(page + 1);
    // The array starts zeroed, and zero is what marks a number as undefined.
    t.pages[page] = std::make_unique<uintptr_t[]>(size_t(1) << kPageBits);
    ++pagesMade;
    return true;
  };
  if (table != kNoNumber && pageReady()) {
    uintptr_t &slot = *numberedSlot(table, n);
    // An empty slot isn't proof enough: the number may have been defined earlier, while the bounds
    // still refused it a page, and then it sits in the name table.
    if (slot || (numbersInTable && values.find(name)))
      return emitRedefinition(name, loc);
    slot = encodeSlot(def);
    lastDefinedName = name;
    lastDefinedSlot = slot;
    ++numberedTables[table].stored;
    ++numberedStored;
    // Consecutive numbers share one record: defining %4, %5 and %6 leaves the single run {table,
    // 4, 7}. A gap or another prefix in between starts a new run.
    auto &runs = scopes.back().numberRuns;
    if (!runs.empty() && runs.back().table == table && runs.back().last == n)
      ++runs.back().last;
    else
      runs.push_back({table, n, n + 1});
  } else {
    // A name refused a page has none: pages only exist below the bounds, which only grow, and
    // a refusal for the budget is for a page not made.
    bool inserted;
    uintptr_t &slot = values.insert(name, inserted);
    if (!inserted)
      return emitRedefinition(name, loc);
    slot = encodeSlot(def);
    lastDefinedName = name;
    lastDefinedSlot = slot;
    if (n != kNoNumber)
      ++numbersInTable;
    scopes.back().names.push_back(name);
  }
  if (forwardRefs.empty())
    return success();
  return resolveForwardRefs(name, def);
}

// Replaces the placeholders of a name by its real values. One name can have several, one per
// result number: "%r#0" and "%r#1" used before "%r:2 = ..." are two entries resolved together.
ParseResult OperationParser::resolveForwardRefs(std::string_view name, const ValueDef &def) {
  auto fwd = forwardRefs.find(name);
  if (fwd == forwardRefs.end())
    return success();
  for (ForwardRef &ref : fwd->second) {
    if (!ref.placeholder)
      continue;
    if (ref.number >= def.count)
      return emitResultOutOfRange(ref.loc, ref.number, name, def.count);
    Value real = def.get(ref.number);
    // A placeholder has just one result, whatever result number it stands for, so the index here
    // is 0 while the real value uses ref.number.
    Value fake = ref.placeholder->getResult(0);
    if (real.getType() != fake.getType())
      return emitError(ref.loc, "use of value '%" + std::string(name) + "' expects type ")
             << fake.getType() << ", but it is defined with type " << real.getType();
    // All users move to the real value before the placeholder is destroyed; the other order would
    // leave them with a dangling operand.
    fake.replaceAllUsesWith(real);
    ref.placeholder->destroy();
    // If a later entry fails, the list stays in forwardRefs. The null keeps the destructor from
    // destroying this placeholder a second time.
    ref.placeholder = nullptr;
  }
  forwardRefs.erase(fwd);
  return success();
}

// Returned from a parse method, the diagnostic becomes a failure. resolveUsedValue discards it
// instead and signals the failure with a null Value.
InFlightDiagnostic OperationParser::emitResultOutOfRange(SMLoc loc, unsigned number,
                                                         std::string_view name, unsigned count) {
  return emitError(loc, "result number " + std::to_string(number) + " of '%" + std::string(name) +
                            "' is out of range: it has " + std::to_string(count) + " values");
}

InFlightDiagnostic OperationParser::emitRedefinition(std::string_view name, SMLoc loc) {
  return emitError(loc, "redefinition of value '%" + std::string(name) + "'");
}

InFlightDiagnostic OperationParser::emitUseTypeMismatch(SMLoc loc, std::string_view name,
                                                        Type expected, Type actual) {
  return emitError(loc, "use of value '%" + std::string(name) + "' expects type ")
         << expected << ", but it has type " << actual;
}

// Both numbers count values, not groups: "%a:2, %b" names three.
InFlightDiagnostic OperationParser::emitResultCountMismatch(SMLoc loc, size_t defined,
                                                            size_t named) {
  return emitError(loc, "operation defines " + std::to_string(defined) + " results but " +
                            std::to_string(named) + " names were given");
}

// Reads "%name" or "%name#2" without looking the name up; the location kept is that of the name.
// Without a suffix the number is 0, the first value of the group.
ParseResult OperationParser::parseSSAUse(OpAsmParser::UnresolvedOperand &result,
                                         bool allowResultNumber) {
  if (getToken().isNot(Token::percent_identifier))
    return emitWrongTokenError("expected a value ('%name')");
  result.location = getLoc();
  result.name = oskel::StringRef(getToken().getSpelling().substr(1));
  result.number = 0;
  // Taken before the token is consumed, because a '#' belongs to the value only when it touches
  // the name. In "%a #b" the second token is left for the caller.
  const char *end = getToken().getEndLoc();
  consumeToken();
  if (getToken().is(Token::hash_identifier) && getToken().getLoc() == end) {
    std::string_view digits = getToken().getSpelling().substr(1);
    if (!allowResultNumber)
      return emitError("a result number is not allowed here");
    uint64_t n = 0;
    for (char c : digits) {
      // A result number is decimal digits that fit 32 bits.
      if (c < '0' || c > '9' || n > 0xFFFFFFFu)
        return emitError("expected a result number after '#'");
      n = n * 10 + unsigned(c - '0');
    }
    if (n > 0xFFFFFFFFu)
      return emitError("expected a result number after '#'");
    result.number = unsigned(n);
    consumeToken();
  }
  return success();
}

// Turns a parsed use into a value, or returns null after reporting an error. A null `type` accepts
// whatever type the definition has, but then the name must already be defined.
Value OperationParser::resolveUsedValue(const OpAsmParser::UnresolvedOperand &operand, Type type) {
  std::string_view name(operand.name.data(), operand.name.size());
  ValueDef def;
  if (!lookupValue(name, def))
    return forwardReference(name, operand, type);
  if (operand.number >= def.count) {
    (void)emitResultOutOfRange(operand.location, operand.number, name, def.count);
    return Value();
  }
  Value v = def.get(operand.number);
  if (type && v.getType() != type) {
    (void)emitUseTypeMismatch(operand.location, name, type, v.getType());
    return Value();
  }
  return v;
}

Value OperationParser::forwardReference(std::string_view name,
                                        const OpAsmParser::UnresolvedOperand &operand, Type type) {
  // A placeholder needs a type for its result, so without one the use can't be deferred.
  if (!type) {
    (void)emitError(operand.location, "use of undefined value '%" + std::string(name) + "'");
    return Value();
  }
  // Not defined yet: a forward reference, held by a placeholder until the definition.
  auto &refs = forwardRefs[name];
  for (ForwardRef &ref : refs)
    if (ref.placeholder && ref.number == operand.number) {
      Value v = ref.placeholder->getResult(0);
      if (v.getType() != type) {
        (void)(emitError(operand.location,
                         "use of value '%" + std::string(name) + "' expects type ")
               << type << ", but an earlier use expects " << v.getType());
        return Value();
      }
      return v;
    }
  Type types[] = {type};
  // The placeholder is put in no block. It has one result and no operands, and lives until its
  // definition or the destructor removes it.
  Operation *placeholder = Operation::create(
      getEncodedLoc(operand.location), placeholderName, TypeRange(oskel::ArrayRef<Type>(types)),
      ValueRange(), NamedAttrList(), PropertyRef(), oskel::ArrayRef<Block *>(), 0);
  // Must run before the push below, since an empty list marks the first use of the name. That
  // scope reports the name when it closes, so a definition that follows the closing brace comes
  // too late.
  if (refs.empty() && !scopes.empty())
    scopes.back().forwardNames.push_back(name);
  refs.push_back(ForwardRef{operand.number, placeholder, operand.location});
  return placeholder->getResult(0);
}

// Adds the argument to the block first, as the definition needs its value. If the name turns out
// to be taken, the argument stays in the block and the parse fails.
ParseResult OperationParser::defineArgument(const OpAsmParser::Argument &arg, Block &block) {
  Location loc = arg.sourceLoc ? *arg.sourceLoc : getEncodedLoc(arg.ssaName.location);
  BlockArgument value = block.addArgument(arg.type, loc);
  ValueDef def;
  def.arg = value.getImpl();
  return defineValues(std::string_view(arg.ssaName.name.data(), arg.ssaName.name.size()), def,
                      arg.ssaName.location);
}

// Operations and alias definitions may alternate freely up to the end of the input.
ParseResult OperationParser::parseTopLevel(Block &body) {
  if (pushScope())
    return failure();
  while (getToken().isNot(Token::eof)) {
    if (getToken().is(Token::exclamation_identifier) || getToken().is(Token::hash_identifier)) {
      if (parseAliasDefinition())
        return failure();
      continue;
    }
    if (getToken().is(Token::error))
      return emitWrongTokenError("");
    if (parseOperation(body))
      return failure();
  }
  return popScope();
}

// Reads "!name = type" or "#name = attribute". The two kinds have separate tables, so "!a" and
// "#a" can exist side by side.
ParseResult OperationParser::parseAliasDefinition() {
  bool isType = getToken().is(Token::exclamation_identifier);
  SMLoc loc = getLoc();
  std::string name(getToken().getSpelling().substr(1));
  consumeToken();
  if (getToken().isNot(Token::equal))
    return emitWrongTokenError(isType ? "expected '=' in a type alias definition"
                                      : "expected '=' in an attribute alias definition");
  if (name.find('.') != std::string::npos)
    return emitError(loc, "alias names cannot contain a '.', which names a dialect");
  consumeToken();
  if (isType) {
    if (state.typeAliases.count(name))
      return emitError(loc, "redefinition of type alias '!" + name + "'");
    Type t = parseType();
    if (!t)
      return failure();
    // Added only after its type was read, so the alias is not in the table while its own
    // definition is being parsed.
    state.typeAliases.emplace(name, t);
    return success();
  }
  if (state.attrAliases.count(name))
    return emitError(loc, "redefinition of attribute alias '#" + name + "'");
  Attribute a = parseAttribute();
  if (!a)
    return failure();
  state.attrAliases.emplace(name, a);
  return success();
}

// Parses one operation into `block`, with optional result names before it. It calls itself through
// regions, hence the depth guard, which makes deep nesting a failure instead of a stack overflow.
ParseResult OperationParser::parseOperation(Block &block) {
  DepthGuard guard(*this);
  if (guard.failed())
    return failure();
  SMLoc opLoc = getLoc();
  struct ResultName {
    std::string_view name;
    unsigned count;
    SMLoc loc;
  };
  // Most operations name one group of results; the groups after it are kept aside.
  ResultName firstName{};
  std::vector<ResultName> moreNames;
  size_t numGroups = 0, numResults = 0;
  if (getToken().is(Token::percent_identifier)) {
    do {
      // The first round has already been checked; this catches a comma with no name after it.
      if (getToken().isNot(Token::percent_identifier))
        return emitWrongTokenError("expected a result name ('%name')");
      ResultName r{getToken().getSpelling().substr(1), 1, getLoc()};
      consumeToken();
      if (consumeIf(Token::colon)) {
        auto n = getToken().is(Token::integer) ? getToken().getUInt64IntegerValue()
                                               : std::optional<uint64_t>();
        // A result group needs at least one value, and a count that fits.
        if (!n || *n == 0 || *n > 0xFFFFFFu)
          return emitWrongTokenError("expected a positive result count after ':'");
        r.count = unsigned(*n);
        consumeToken();
      }
      numResults += r.count;
      if (numGroups++ == 0)
        firstName = r;
      else
        moreNames.push_back(r);
    } while (consumeIf(Token::comma));
    if (parseToken(Token::equal, "expected '=' after the result names"))
      return failure();
  }
  SMLoc nameLoc = getLoc();
  Operation *op = nullptr;
  // A quoted name selects the generic form, a bare one the custom form. Both set `op` and have
  // already put it in the block when they succeed.
  if (getToken().is(Token::string)) {
    if (parseGenericOperation(block, nameLoc, op))
      return failure();
  } else if (getToken().is(Token::bare_identifier)) {
    if (parseCustomOperation(block, nameLoc, numResults, op))
      return failure();
  } else {
    return emitWrongTokenError(numGroups == 0 ? "expected an operation name"
                                              : "expected an operation name after '='");
  }
  // Names are defined only once the operation exists, so its own results are still undefined while
  // it is being read. Leaving results unnamed is allowed and skips the count check.
  if (numGroups != 0) {
    if (op->getNumResults() != numResults)
      return emitResultCountMismatch(opLoc, op->getNumResults(), numResults);
    // Hands out the results in order: for "%a:2, %b" the group %a gets first 0 and count 2, then
    // %b gets first 2 and count 1.
    unsigned first = 0;
    auto define = [&](const ResultName &r) {
      ValueDef def;
      def.op = op;
      def.first = first;
      def.count = r.count;
      first += r.count;
      return defineValues(r.name, def, r.loc);
    };
    if (define(firstName))
      return failure();
    for (const ResultName &r : moreNames)
      if (define(r))
        return failure();
  }
  return success();
}

// Reads, in this order, the quoted name, operands, optional successors, regions and attributes,
// then the function type and an optional location.
ParseResult OperationParser::parseGenericOperation(Block &block, SMLoc nameLoc,
                                                   Operation *&result) {
  std::string name = getToken().getStringValue();
  consumeToken();
  if (name.empty())
    return emitError(nameLoc, "operation names cannot be empty");
  OperationName opName(name, getContext());
  // An unregistered name passes if the config or the context allows it, or if it is the module
  // operation's name.
  if (!opName.isRegistered() && !config.allowUnregistered &&
      oskel::StringRef(name) != oskel::StringRef(kModuleOpName) &&
      !getContext()->allowsUnregisteredDialects())
    return emitError(nameLoc, "operation '" + name +
                                  "' is not registered; unregistered operations are not allowed");
  OperationState opState(getEncodedLoc(nameLoc), opName);
  // Operands are kept as names because their types come only at the end, in the function type.
  oskel::SmallVector<OpAsmParser::UnresolvedOperand, 4> operands;
  if (parseCommaSeparatedList(
          Delimiter::Paren,
          [&]() -> ParseResult {
            operands.emplace_back();
            return parseSSAUse(operands.back(), true);
          },
          "in the operand list"))
    return failure();
  if (getToken().is(Token::l_square)) {
    if (parseCommaSeparatedList(Delimiter::Square, [&]() -> ParseResult {
          Block *dest = nullptr;
          if (parseSuccessor(dest))
            return failure();
          opState.successors.push_back(dest);
          return success();
        }))
      return failure();
  }
  if (getToken().is(Token::l_paren)) {
    consumeToken();
    do {
      // Owned here until it moves into the state, so a failure inside the region frees what was
      // read of it.
      auto region = std::make_unique<Region>();
      if (parseRegion(*region, {}))
        return failure();
      opState.regions.push_back(std::move(region));
    } while (consumeIf(Token::comma));
    if (parseToken(Token::r_paren, "expected ')' after the regions"))
      return failure();
  }
  if (getToken().is(Token::l_brace) && parseAttributeDict(opState.attributes))
    return failure();
  SMLoc typeLoc = getLoc();
  if (parseToken(Token::colon, "expected ':' and the function type of a generic operation"))
    return failure();
  typeLoc = getLoc();
  Type type = parseType();
  if (!type)
    return failure();
  auto fnType = oskel::dyn_cast<FunctionType>(type);
  if (!fnType)
    return emitError(typeLoc, "expected a function type for a generic operation, not ") << type;
  // Must hold before the loop below, which takes one input type per operand by index.
  if (fnType.getNumInputs() != operands.size())
    return emitError(typeLoc, "expected " + std::to_string(operands.size()) +
                                  " operand types but the function type has " +
                                  std::to_string(fnType.getNumInputs()));
  for (size_t i = 0; i < operands.size(); ++i) {
    // The type comes from the function type, which is what lets an operand be used ahead of its
    // definition.
    Value v = resolveSSAUse(operands[i], fnType.getInput(unsigned(i)));
    if (!v)
      return failure();
    opState.operands.push_back(v);
  }
  for (Type t : fnType.getResults())
    opState.types.push_back(t);
  Location loc = opState.location;
  if (parseOptionalTrailingLocation(loc))
    return failure();
  opState.location = loc;
  // The registered operation checks its inherent attributes itself; report a rejected one here
  // so that it points at the text.
  result = Operation::create(opState);
  block.push_back(result);
  return success();
}

// Hands out a state from a pool used as a stack: an operation nested in a hook's region takes the
// next one up. The pool holds pointers, so a reference to an outer state survives when the pool
// grows.
inline OperationState &OperationParser::acquireState(Location loc, OperationName name) {
  if (statesInUse == statePool.size()) {
    statePool.push_back(std::make_unique<OperationState>(loc, name));
    return *statePool[statesInUse++];
  }
  OperationState &opState = *statePool[statesInUse++];
  // Only these two are set on reuse; everything else must have been emptied by releaseState.
  opState.location = loc;
  opState.name = name;
  return opState;
}

// Empties the state handed out last, so releases must come in the reverse order of acquisitions.
// Anything not cleared here would leak into the next operation that takes this state.
inline void OperationParser::releaseState() {
  OperationState &opState = *statePool[--statesInUse];
  opState.operands.clear();
  opState.types.clear();
  // The list can be empty and still hold a cached dictionary, which must go too.
  if (!opState.attributes.empty() || opState.attributes.hasCachedDictionary())
    opState.attributes.clear();
  opState.successors.clear();
  opState.regions.clear();
  opState.releaseProperties();
  opState.propertiesAttr = Attribute();
}

// Finds the operation by its bare name, lets its hook fill a pooled state, then creates the
// operation from that state. Names with no registered operation go to a hook of their dialect, if
// it offers one.
ParseResult OperationParser::parseCustomOperation(Block &block, SMLoc nameLoc, size_t numResults,
                                                  Operation *&result) {
  std::string_view spelling = getToken().getSpelling();
  oskel::StringRef defaultDialect = getDefaultDialect();
  // A few distinct names cover almost every file: a small table indexed by a digest of the
  // spelling's length and two of its characters keeps each name's lookup; a clash only costs a
  // lookup in the registry.
  size_t slot = (spelling.size() * 31 + static_cast<unsigned char>(spelling.back()) * 7 +
                 static_cast<unsigned char>(spelling[spelling.size() / 2])) %
                kNameCacheSize;
  NameCacheEntry &cached = nameCache[slot];
  // The default dialect is part of the key because a short name can mean different operations in
  // different regions. Its pointer is compared, not its text; a different pointer merely repeats
  // the lookup.
  if (!cached.used || !sameText(cached.spelling, spelling) ||
      cached.defaultDialect != defaultDialect.data()) {
    cached.used = true;
    cached.spelling = spelling;
    cached.defaultDialect = defaultDialect.data();
    cached.name.assign(spelling);
    cached.info = RegisteredOperationName::lookup(cached.name, getContext());
    // The name as written wins; the default dialect is tried second. With default dialect "func",
    // "return" is looked up again as "func.return", and the longer name is kept only if it is
    // found.
    if (!cached.info && !defaultDialect.empty()) {
      std::string full = defaultDialect.str() + "." + cached.name;
      cached.info = RegisteredOperationName::lookup(full, getContext());
      if (cached.info)
        cached.name = full;
    }
    // Cleared first, or the slot would keep the parse function of the name it held before.
    cached.parseFn = nullptr;
    if (cached.info) {
      // Shared by all spellings of one operation, so its parse function is fetched once. The slot
      // keeps a pointer to the map's value, so the map must not move its values as it grows.
      auto [fn, made] = parseFns.try_emplace(cached.info->getAsOpaquePointer());
      if (made)
        fn->second = cached.info->getParseAssemblyFn();
      cached.parseFn = &fn->second;
    }
  }
  std::optional<RegisteredOperationName> info = cached.info;
  OperationName::ParseAssemblyFn *parseFn = cached.parseFn;
  // The hook may read operations that take this slot over; keep what is needed after it.
  const std::string &name = cached.name;
  std::optional<Dialect::ParseOpHook> dialectHook;
  if (!info) {
    // The text before the first '.' names the dialect. Without a dot there is no dialect to ask
    // and the operation is unknown.
    size_t dot = name.find('.');
    Dialect *dialect = dot == std::string::npos
                           ? nullptr
                           : getContext()->getLoadedDialect(oskel::StringRef(name).substr(0, dot));
    if (dialect)
      dialectHook = dialect->getParseOperationHook(name);
    if (!dialectHook)
      return emitError(nameLoc, "custom operation '" + name + "' is unknown");
  }
  consumeToken();
  OperationName opName = info ? OperationName(*info) : OperationName(name, getContext());
  OperationState &opState = acquireState(getEncodedLoc(nameLoc), opName);
  // What the state holds goes when the operation is done, failed or not, as with a local state.
  struct Release {
    OperationParser &parser;
    // Runs on every return below, after the operation has been created from the state.
    ~Release() { parser.releaseState(); }
  } release{*this};
  HookParser hook(*this, nameLoc, numResults, &opState);
  // The operation's own name becomes the default dialect of the regions it parses.
  unsigned errorsBefore = state.numErrors;
  ParseResult parsed =
      info ? ParseResult((*parseFn)(hook, opState)) : ParseResult((*dialectHook)(hook, opState));
  // A ParseResult tests true when parsing failed.
  if (parsed) {
    // A hook that fails without a word would leave the user with no reason.
    if (state.numErrors == errorsBefore)
      return emitError(nameLoc, "the custom form of '" + opName.getStringRef().str() +
                                    "' could not be read");
    return failure();
  }
  Location loc = opState.location;
  if (parseOptionalTrailingLocation(loc))
    return failure();
  opState.location = loc;
  result = Operation::create(opState);
  block.push_back(result);
  return success();
}

// Hands ownership of a block from the scope to the region. Without the erase, the destructor could
// delete a block that the region also owns.
void OperationParser::placeBlock(Region &region, Block *block) {
  scopes.back().unplaced.erase(block);
  region.push_back(block);
}

// Returns the one block for a name in the current scope, creating it at its first mention. A
// branch to "^bb2" and the later header "^bb2:" thus reach the same block.
Block *OperationParser::getBlockNamed(std::string_view name, SMLoc loc, bool define) {
  Scope &scope = scopes.back();
  Block *&block = scope.blocks[name];
  if (!block) {
    block = new Block();
    scope.unplaced.insert(block);
  }
  // emplace keeps an existing entry, so an undefined block is reported at its first use.
  if (define)
    scope.blockDefs.emplace(name, loc);
  else
    scope.blockUses.emplace(name, loc);
  return block;
}

ParseResult OperationParser::parseSuccessor(Block *&dest) {
  if (getToken().isNot(Token::caret_identifier))
    return emitWrongTokenError("expected a block name ('^name')");
  // The top level has the first scope, so fewer than two scopes means no region is open and there
  // is no block to branch to.
  if (scopes.size() < 2)
    return emitError("a block reference needs an enclosing region");
  dest = getBlockNamed(getToken().getSpelling().substr(1), getLoc(), false);
  consumeToken();
  return success();
}

// Reads operations up to the next block label or the closing brace and leaves that token for
// parseRegion.
ParseResult OperationParser::parseBlockBody(Block &block) {
  while (getToken().isNot(Token::caret_identifier) && getToken().isNot(Token::r_brace)) {
    if (getToken().is(Token::eof))
      return emitError("expected '}' to close a region");
    if (parseOperation(block))
      return failure();
  }
  return success();
}

ParseResult OperationParser::parseBlockHeader(Region &region, Block *&block) {
  SMLoc loc = getLoc();
  std::string_view name = getToken().getSpelling().substr(1);
  Scope &scope = scopes.back();
  // Tested before the block is fetched, because fetching would record the name as defined and also
  // return a block already placed.
  if (scope.blockDefs.count(name))
    return emitError(loc, "redefinition of block '^" + std::string(name) + "'");
  block = getBlockNamed(name, loc, true);
  // Placed at its header, so blocks stand in the region in the order of their headers, not of the
  // branches to them.
  placeBlock(region, block);
  consumeToken();
  if (getToken().is(Token::l_paren)) {
    if (parseCommaSeparatedList(
            Delimiter::Paren,
            [&]() -> ParseResult {
              OpAsmParser::Argument arg;
              if (parseSSAUse(arg.ssaName, false) ||
                  parseToken(Token::colon, "expected ':' and the type of a block argument"))
                return failure();
              arg.type = parseType();
              if (!arg.type)
                return failure();
              Location argLoc = getEncodedLoc(arg.ssaName.location);
              if (parseOptionalTrailingLocation(argLoc))
                return failure();
              // Holds the trailing location if one was written, otherwise that of the argument's
              // name.
              arg.sourceLoc = argLoc;
              return defineArgument(arg, *block);
            },
            "in the block arguments"))
      return failure();
  }
  return parseToken(Token::colon, "expected ':' after a block header");
}

// Reads "{ ... }" in a scope of its own, with `entryArgs` as the arguments of the first block when
// the operation's own syntax named them.
ParseResult OperationParser::parseRegion(Region &region,
                                         oskel::ArrayRef<OpAsmParser::Argument> entryArgs) {
  DepthGuard guard(*this);
  if (guard.failed())
    return failure();
  if (parseToken(Token::l_brace, "expected '{' to begin a region"))
    return failure();
  if (pushScope())
    return failure();
  Block *entry = nullptr;
  // The entry block has no label if arguments were given or the text starts with an operation.
  // Given neither, "{}" yields a region with no blocks, while arguments force an entry block even
  // for an empty body.
  if (!entryArgs.empty() ||
      (getToken().isNot(Token::r_brace) && getToken().isNot(Token::caret_identifier))) {
    entry = new Block();
    region.push_back(entry);
    for (const OpAsmParser::Argument &arg : entryArgs)
      if (defineArgument(arg, *entry))
        return failure();
    // A label here would open a second block and leave the one holding the arguments empty.
    if (!entryArgs.empty() && getToken().is(Token::caret_identifier))
      return emitError("the entry block of a region with named arguments cannot have a label");
    if (parseBlockBody(*entry))
      return failure();
  }
  while (getToken().is(Token::caret_identifier)) {
    Block *block = nullptr;
    if (parseBlockHeader(region, block) || parseBlockBody(*block))
      return failure();
  }
  // Blocks only referenced were never placed in the region; popScope reports them.
  Scope &scope = scopes.back();
  // The region takes these blocks so that they have an owner; missing from blockDefs, they still
  // make popScope fail.
  for (auto &[name, block] : scope.blocks)
    if (!scope.blockDefs.count(name))
      placeBlock(region, block);
  if (parseToken(Token::r_brace, "expected '}' to close a region"))
    return failure();
  return popScope();
}

// Moves the lexer back to the start of the attribute's body and lets the dialect read on from
// there. The hook parser gets no results and no operation state, as no operation is being built.
Attribute OperationParser::parseDialectAttribute(Dialect *dialect, const char *bodyStart,
                                                 Type type) {
  resetToken(bodyStart);
  HookParser hook(*this, SMLoc::getFromPointer(bodyStart), 0, nullptr);
  return dialect->parseAttribute(hook, type);
}

// Works as for attributes, except that a type has no expected type to pass along.
Type OperationParser::parseDialectType(Dialect *dialect, const char *bodyStart) {
  resetToken(bodyStart);
  HookParser hook(*this, SMLoc::getFromPointer(bodyStart), 0, nullptr);
  return dialect->parseType(hook);
}

} // namespace vorn::asmtext

// Parsing operations, regions and blocks, with SSA value scopes and forward references, and the
// parser object that custom operation, attribute and type hooks see.
#pragma once

#include "FlatMap.h"
#include "Parser.h"

#include <vorn/Block.h>
#include <vorn/OpAsm.h>
#include <vorn/Operation.h>
#include <vorn/Region.h>

#include <array>
#include <memory>
#include <unordered_set>
#include <vector>

namespace vorn::asmtext {

struct ParseConfig {
  bool allowUnregistered = false;
};

class OperationParser : public Parser {
public:
  OperationParser(ParserState &state, const ParseConfig &config);
  ~OperationParser();

  // Reads the whole buffer (alias definitions and operations) into `body`.
  oskel::ParseResult parseTopLevel(Block &body);

  // One operation, appended to `block`.
  oskel::ParseResult parseOperation(Block &block);

  // A region in braces. `entryArgs` become the entry block's arguments.
  oskel::ParseResult parseRegion(Region &region, oskel::ArrayRef<OpAsmParser::Argument> entryArgs);
  oskel::ParseResult parseSuccessor(Block *&dest);

  // SSA uses and definitions.
  oskel::ParseResult parseSSAUse(OpAsmParser::UnresolvedOperand &result, bool allowResultNumber);
  // Inline at the callers for a use of the value defined last, of the expected type: most uses
  // are one; anything else, errors included, goes through resolveUsedValue.
  Value resolveSSAUse(const OpAsmParser::UnresolvedOperand &operand, Type type) {
    if (lastDefinedSlot &&
        sameText(std::string_view(operand.name.data(), operand.name.size()), lastDefinedName)) {
      ValueDef def = decodeSlot(lastDefinedSlot);
      if (operand.number < def.count) {
        Value v = def.get(operand.number);
        if (!type || v.getType() == type)
          return v;
      }
    }
    return resolveUsedValue(operand, type);
  }
  Value resolveUsedValue(const OpAsmParser::UnresolvedOperand &operand, Type type);
  oskel::ParseResult defineArgument(const OpAsmParser::Argument &arg, Block &block);

  // The default dialect of the operation whose region is being read.
  oskel::StringRef getDefaultDialect() const {
    return defaultDialects.empty() ? oskel::StringRef() : defaultDialects.back();
  }
  void pushDefaultDialect(oskel::StringRef name) { defaultDialects.push_back(name); }
  void popDefaultDialect() { defaultDialects.pop_back(); }

  // Attribute and type hooks of dialects, with the lexer placed after "#dialect." / "!dialect.".
  Attribute parseDialectAttribute(Dialect *dialect, const char *bodyStart, Type type);
  Type parseDialectType(Dialect *dialect, const char *bodyStart);

  const ParseConfig &config;

private:
  // A definition: results [first, first+count) of `op`, or the block argument `arg`.
  struct ValueDef {
    Operation *op = nullptr;
    detail::ValueImpl *arg = nullptr;
    unsigned first = 0;
    unsigned count = 1;
    Value get(unsigned i) const { return op ? Value(op->getResult(first + i)) : Value(arg); }
  };
  struct ForwardRef {
    unsigned number;
    Operation *placeholder;
    oskel::SMLoc loc;
  };
  struct Scope {
    std::vector<std::string_view> names; // values of the name table defined in this scope
    // Numbered values defined in this scope, as runs [first, last) of numbers of one table.
    struct NumberRun {
      uint32_t table, first, last;
    };
    std::vector<NumberRun> numberRuns;
    std::vector<std::string_view> forwardNames; // forward references made in this scope
    std::unordered_map<std::string_view, Block *> blocks;
    std::unordered_map<std::string_view, oskel::SMLoc> blockDefs;
    std::unordered_map<std::string_view, oskel::SMLoc> blockUses;
    // Blocks made for a reference and not yet placed in a region; the parser owns them.
    std::unordered_set<Block *> unplaced;
  };

  oskel::ParseResult defineValues(std::string_view name, const ValueDef &def, oskel::SMLoc loc);
  // Replaces the placeholders of the forward references to `name`, now defined by `def`.
  oskel::ParseResult resolveForwardRefs(std::string_view name, const ValueDef &def);
  // A use of `name` not defined yet: the placeholder of its forward reference.
  Value forwardReference(std::string_view name, const OpAsmParser::UnresolvedOperand &operand,
                         Type type);
  // The errors of the value paths, kept out of them so that they save fewer registers.
  [[gnu::noinline, gnu::cold]] InFlightDiagnostic
  emitResultOutOfRange(oskel::SMLoc loc, unsigned number, std::string_view name, unsigned count);
  [[gnu::noinline, gnu::cold]] InFlightDiagnostic emitRedefinition(std::string_view name,
                                                                   oskel::SMLoc loc);
  [[gnu::noinline, gnu::cold]] InFlightDiagnostic
  emitUseTypeMismatch(oskel::SMLoc loc, std::string_view name, Type expected, Type actual);
  [[gnu::noinline, gnu::cold]] InFlightDiagnostic
  emitResultCountMismatch(oskel::SMLoc loc, size_t defined, size_t named);
  oskel::ParseResult parseGenericOperation(Block &block, oskel::SMLoc nameLoc, Operation *&result);
  oskel::ParseResult parseCustomOperation(Block &block, oskel::SMLoc nameLoc, size_t numResults,
                                          Operation *&result);
  oskel::ParseResult parseAliasDefinition();
  oskel::ParseResult parseBlockBody(Block &block);
  oskel::ParseResult parseBlockHeader(Region &region, Block *&block);
  Block *getBlockNamed(std::string_view name, oskel::SMLoc loc, bool define);
  void placeBlock(Region &region, Block *block);
  oskel::ParseResult pushScope();
  oskel::ParseResult popScope();

  // Names are never shadowed (a redefinition is an error), so each has one definition.
  // The slots hold one word each, as the pages below do.
  FlatMap<std::string_view, uintptr_t, StringViewHash> values;
  // Names that end in a number ("%17" as printed, "%c17", "%arg2") are kept by number, in pages
  // of such slots per prefix, so that names made one after another fill memory one after another
  // and growing copies nothing. A number far beyond those of its prefix defined so far, or a
  // page beyond a budget that follows all the values stored, goes to `values` instead, so that
  // sparse numbers and many prefixes cannot make the pages outgrow the definitions.
  static constexpr uint32_t kNoNumber = ~0u;
  static constexpr unsigned kPageBits = 12;
  struct NumberedTable {
    std::vector<std::unique_ptr<uintptr_t[]>> pages;
    // Values ever stored here; pages exist only below 2 * this + 4096.
    size_t stored = 0;
  };
  // Table 0 holds the plain numbers; the others are found by prefix.
  std::vector<NumberedTable> numberedTables = std::vector<NumberedTable>(1);
  FlatMap<std::string_view, uint32_t, StringViewHash> prefixTables;
  size_t pagesMade = 0;
  size_t numberedStored = 0;
  // Definitions a slot cannot hold in one word, indexed from their slots.
  std::vector<ValueDef> wideDefs;
  // Names with a number currently in `values`, which a lookup must then also search.
  size_t numbersInTable = 0;
  // The number at the end of `name` (decimal, no leading zero, at most nine digits) and the
  // prefix before it, or kNoNumber.
  static uint32_t splitNumber(std::string_view name, std::string_view &prefix);
  // The plain number the next definition likely names, one past the last one defined, and its
  // text, so that names printed in order ("%0", "%1", ...) are told without being read.
  uint32_t nextPlainNumber = kNoNumber;
  char nextPlainText[10] = {};
  uint8_t nextPlainLength = 0;
  // Makes n + 1 the expected plain number, by carrying in the text when it held n.
  void expectPlainNumberAfter(uint32_t n);
  // The table of `prefix`, or kNoNumber when there is none and `create` is false.
  uint32_t tableOf(std::string_view prefix, bool create) {
    // Plain numbers, the usual names, have table 0 without a lookup.
    return prefix.empty() ? 0 : prefixTableOf(prefix, create);
  }
  uint32_t prefixTableOf(std::string_view prefix, bool create);
  uintptr_t *numberedSlot(uint32_t table, uint32_t n);
  uintptr_t encodeSlot(const ValueDef &def);
  // A slot is 0 when undefined; otherwise its low two bits tell what the rest holds: 1, the
  // operation of a definition that is its first result alone (the usual "%n = op"); 2, a block
  // argument; 3, an index into wideDefs shifted left by two.
  ValueDef decodeSlot(uintptr_t slot) const {
    ValueDef def;
    switch (slot & 3) {
    case 1:
      def.op = reinterpret_cast<Operation *>(slot & ~uintptr_t(3));
      break;
    case 2:
      def.arg = reinterpret_cast<detail::ValueImpl *>(slot & ~uintptr_t(3));
      break;
    default:
      def = wideDefs[slot >> 2];
      break;
    }
    return def;
  }
  bool lookupValue(std::string_view name, ValueDef &def) {
    if (lastDefinedSlot && sameText(name, lastDefinedName)) {
      def = decodeSlot(lastDefinedSlot);
      return true;
    }
    return lookupInTables(name, def);
  }
  bool lookupInTables(std::string_view name, ValueDef &def);
  // The name defined last and its slot (0 when none or after a scope closed): the likeliest
  // next use, found without splitting the name or probing a table.
  std::string_view lastDefinedName;
  uintptr_t lastDefinedSlot = 0;
  // Recently looked-up custom operation names with the default dialect they were read under.
  struct NameCacheEntry {
    bool used = false;
    std::string_view spelling;
    const char *defaultDialect = nullptr;
    std::optional<RegisteredOperationName> info;
    // The parse hook of `info`, kept in parseFns; null when the name is not registered.
    OperationName::ParseAssemblyFn *parseFn = nullptr;
    std::string name;
  };
  // The parse hook of each registered operation read so far, made once: asking the hook table
  // makes a new callable each time. Entries stay in place while a hook runs and reads more.
  std::unordered_map<const void *, OperationName::ParseAssemblyFn> parseFns;
  static constexpr size_t kNameCacheSize = 64;
  std::array<NameCacheEntry, kNameCacheSize> nameCache;
  // Keyed by the seeded hash: the names come from the text.
  std::unordered_map<std::string_view, oskel::SmallVector<ForwardRef, 1>, StringViewHash>
      forwardRefs;
  std::vector<Scope> scopes;
  // One operation state per nesting level of custom forms, emptied after each operation: making
  // one from nothing and destroying it cost more than clearing what the last operation left.
  // Elements stay in place while nested operations add levels.
  std::vector<std::unique_ptr<OperationState>> statePool;
  size_t statesInUse = 0;
  OperationState &acquireState(Location loc, OperationName name);
  void releaseState();
  std::vector<oskel::StringRef> defaultDialects;
  std::vector<Operation *> placeholdersToErase;
  OperationName placeholderName;
};

// The parser object handed to hooks: an operation's custom form (with its name and result
// count), or a dialect attribute or type.
class HookParser final : public OpAsmParser {
public:
  HookParser(OperationParser &parser, oskel::SMLoc nameLoc, size_t numResults,
             OperationState *state)
      : parser(parser), nameLoc(nameLoc), numResults(numResults), state(state),
        builder(parser.getContext()) {}

  oskel::SMLoc getCurrentLocation() override { return parser.getLoc(); }
  oskel::SMLoc getNameLoc() const override { return nameLoc; }
  InFlightDiagnostic emitError(oskel::SMLoc loc, oskel::StringRef message) override;
  Builder &getBuilder() const override { return builder; }
  Location getEncodedSourceLoc(oskel::SMLoc loc) override { return parser.getEncodedLoc(loc); }

#define VORN_PUNCT(Name, Kind, Text)                                                               \
  oskel::ParseResult parse##Name() override {                                                      \
    return parser.parseToken(Token::Kind, "expected '" Text "'");                                  \
  }                                                                                                \
  oskel::ParseResult parseOptional##Name() override {                                              \
    return oskel::success(parser.consumeIf(Token::Kind));                                          \
  }
  VORN_PUNCT(Comma, comma, ",")
  VORN_PUNCT(Colon, colon, ":")
  VORN_PUNCT(LSquare, l_square, "[")
  VORN_PUNCT(RSquare, r_square, "]")
  VORN_PUNCT(Less, less, "<")
  VORN_PUNCT(Greater, greater, ">")
  VORN_PUNCT(LParen, l_paren, "(")
  VORN_PUNCT(RParen, r_paren, ")")
  VORN_PUNCT(LBrace, l_brace, "{")
  VORN_PUNCT(RBrace, r_brace, "}")
  VORN_PUNCT(Equal, equal, "=")
  VORN_PUNCT(Arrow, arrow, "->")
  VORN_PUNCT(Question, question, "?")
  VORN_PUNCT(Star, star, "*")
#undef VORN_PUNCT

  oskel::ParseResult parseKeyword(oskel::StringRef word, oskel::StringRef extraMessage) override;
  oskel::ParseResult parseOptionalKeyword(oskel::StringRef word) override;
  oskel::ParseResult parseOptionalKeyword(oskel::StringRef *keyword,
                                          oskel::ArrayRef<oskel::StringRef> allowed) override;
  oskel::ParseResult parseOptionalKeyword(oskel::StringRef *keyword) override;
  oskel::ParseResult parseKeyword(oskel::StringRef *keyword) override;

  oskel::ParseResult parseAttribute(Attribute &result, Type type) override;
  oskel::OptionalParseResult parseOptionalAttribute(Attribute &result, Type type) override;
  oskel::OptionalParseResult parseOptionalAttribute(StringAttr &result, Type type) override;
  bool startsAttributeAlias() override;
  oskel::ParseResult parseOptionalAttrDict(NamedAttrList &result) override;
  oskel::ParseResult parseOptionalAttrDictWithKeyword(NamedAttrList &result) override;

  oskel::ParseResult parseType(Type &result) override;
  oskel::OptionalParseResult parseOptionalType(Type &result) override;
  oskel::ParseResult parseColonType(Type &result) override;
  oskel::ParseResult parseColonTypeList(oskel::SmallVectorImpl<Type> &result) override;
  oskel::ParseResult parseTypeList(oskel::SmallVectorImpl<Type> &result) override;
  oskel::ParseResult parseDimensionList(oskel::SmallVectorImpl<std::int64_t> &dims,
                                        bool allowDynamic) override;

  oskel::ParseResult parseInteger(std::int64_t &result) override;
  oskel::ParseResult parseInteger(std::uint64_t &result) override;
  oskel::OptionalParseResult parseOptionalInteger(oskel::APInt &result) override;
  oskel::ParseResult parseFloat(double &result) override;
  oskel::ParseResult parseString(std::string *result) override;
  oskel::ParseResult parseOptionalString(std::string *result) override;
  oskel::ParseResult parseSymbolName(StringAttr &result) override;

  oskel::ParseResult parseOperand(UnresolvedOperand &result, bool allowResultNumber) override;
  oskel::OptionalParseResult parseOptionalOperand(UnresolvedOperand &result,
                                                  bool allowResultNumber) override;
  oskel::ParseResult parseOperandList(oskel::SmallVectorImpl<UnresolvedOperand> &result,
                                      Delimiter delimiter, bool allowResultNumber,
                                      int requiredOperandCount) override;
  oskel::ParseResult resolveOperand(const UnresolvedOperand &operand, Type type,
                                    oskel::SmallVectorImpl<Value> &result) override;
  oskel::ParseResult resolveOperands(oskel::ArrayRef<UnresolvedOperand> operands,
                                     oskel::ArrayRef<Type> types, oskel::SMLoc loc,
                                     oskel::SmallVectorImpl<Value> &result) override;
  oskel::ParseResult resolveOperands(oskel::ArrayRef<UnresolvedOperand> operands, Type type,
                                     oskel::SmallVectorImpl<Value> &result) override;
  oskel::ParseResult parseRegion(Region &region, oskel::ArrayRef<Value> arguments) override;
  oskel::OptionalParseResult parseOptionalRegion(Region &region) override;
  oskel::ParseResult parseArgument(Argument &result, bool allowType) override;
  oskel::ParseResult parseArgumentList(oskel::SmallVectorImpl<Argument> &result,
                                       Delimiter delimiter, bool allowType) override;
  oskel::ParseResult parseRegion(Region &region, oskel::ArrayRef<Argument> arguments,
                                 bool enableNameShadowing) override;
  oskel::ParseResult parseSuccessor(Block *&dest) override { return parser.parseSuccessor(dest); }
  std::size_t getNumResults() const override { return numResults; }

private:
  oskel::ParseResult parseRegionWithDefaultDialect(Region &region,
                                                   oskel::ArrayRef<Argument> arguments);
  // Kept out of resolveOperands, whose loop then saves fewer registers.
  [[gnu::noinline, gnu::cold]] InFlightDiagnostic
  emitOperandTypeCountMismatch(oskel::SMLoc loc, size_t operands, size_t types);

  OperationParser &parser;
  oskel::SMLoc nameLoc;
  size_t numResults;
  OperationState *state;
  mutable Builder builder;
};

} // namespace vorn::asmtext

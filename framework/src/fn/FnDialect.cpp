// The fn dialect: `fn.module`, `fn.func` and `fn.return` with their verification and text.
#include <vorn/fn/FnDialect.h>

#include <vorn/BuiltinTypes.h>

// Defines three operations, giving each its construction, verification and custom text form. A
// function's signature is held twice, in the 'function_type' attribute and in the argument types
// of its entry block: build and parse write both from one source, verify compares them, and print
// reads both and falls back to the generic form when they disagree. The return operation holds no
// copy of the result types and is checked against the function directly around it. The text that
// print writes must stay in step with what parse reads, element by element.
VORN_DEFINE_EXPLICIT_TYPE_ID(vorn::fn::FnDialect)
VORN_DEFINE_EXPLICIT_TYPE_ID(vorn::fn::ModuleOp)
VORN_DEFINE_EXPLICIT_TYPE_ID(vorn::fn::FuncOp)
VORN_DEFINE_EXPLICIT_TYPE_ID(vorn::fn::ReturnOp)

namespace vorn::fn {

// Adds the single region with one argumentless block that verify demands.
void ModuleOp::build(OpBuilder &, OperationState &state) { state.addRegion()->emplaceBlock(); }

ModuleOp ModuleOp::create(Location location) {
  // The name must resolve to this class, so the dialect is loaded first.
  location.getContext()->getOrLoadDialect<FnDialect>();
  OperationState state(location, getOperationName());
  OpBuilder builder(location.getContext());
  build(builder, state);
  return ModuleOp(Operation::create(state));
}

oskel::LogicalResult ModuleOp::verify() {
  Region &body = getBodyRegion();
  if (!body.hasOneBlock() || body.front().getNumArguments() != 0)
    return emitOpError("expects a body of one block without arguments");
  return oskel::success();
}

oskel::ParseResult ModuleOp::parse(OpAsmParser &parser, OperationState &state) {
  if (parser.parseOptionalAttrDictWithKeyword(state.attributes))
    return oskel::failure();
  Region *body = state.addRegion();
  if (parser.parseRegion(*body))
    return oskel::failure();
  // `{}` holds no block, but the module always has its one body block.
  if (body->empty())
    body->emplaceBlock();
  return oskel::success();
}

void ModuleOp::print(OpAsmPrinter &printer) {
  // The dictionary is introduced by a keyword because the region after it also opens with a brace.
  // parse reads the two in this order.
  printer.printOptionalAttrDictWithKeyword(getOperation()->getAttrs());
  printer << ' ';
  printer.printRegion(getBodyRegion(), /*printEntryBlockArgs=*/false,
                      /*printBlockTerminators=*/true);
}

// For the type (i32, f32) -> i32 the entry block gets two arguments, typed i32 and f32, each at
// the operation's own location. Result types leave no trace in the block; they are checked only
// when a return is verified.
void FuncOp::build(OpBuilder &builder, OperationState &state, oskel::StringRef name,
                   FunctionType type) {
  state.addAttribute(getSymNameAttrName(), StringAttr::get(builder.getContext(), name));
  Block &entry = state.addRegion()->emplaceBlock();
  // Without a type the function has no signature; the verifier reports it.
  if (!type)
    return;
  state.addAttribute(getFunctionTypeAttrName(), TypeAttr::get(type));
  for (Type input : type.getInputs())
    entry.addArgument(input, state.location);
}

// The name is empty both for a missing attribute and for an empty string, so code that must tell
// the two apart, such as verify and print, looks at the attribute itself.
oskel::StringRef FuncOp::getSymName() {
  StringAttr name = getOperation()->getAttrOfType<StringAttr>(getSymNameAttrName());
  return name ? name.getValue() : oskel::StringRef();
}

// Null covers two cases: no attribute, and an attribute holding a type that is not a function
// type.
FunctionType FuncOp::getFunctionType() {
  TypeAttr type = getOperation()->getAttrOfType<TypeAttr>(getFunctionTypeAttrName());
  return type ? oskel::dyn_cast_or_null<FunctionType>(type.getValue()) : FunctionType();
}

// The order of the checks matters: the type and the entry block must exist before their counts are
// compared, and the counts must agree before the loop uses one index for both.
oskel::LogicalResult FuncOp::verify() {
  if (!getOperation()->getAttrOfType<StringAttr>(getSymNameAttrName()))
    return emitOpError("requires a string attribute 'sym_name'");
  FunctionType type = getFunctionType();
  if (!type)
    return emitOpError("requires a function type attribute 'function_type'");
  Block *entry = getEntryBlock();
  if (!entry)
    return emitOpError("requires a body");
  if (entry->getNumArguments() != type.getNumInputs())
    return emitOpError() << "entry block has " << entry->getNumArguments()
                         << " arguments, but the function type has " << type.getNumInputs()
                         << " inputs";
  for (unsigned i = 0; i < type.getNumInputs(); ++i)
    if (entry->getArgument(i).getType() != type.getInput(i))
      return emitOpError() << "entry block argument " << i << " has type "
                           << entry->getArgument(i).getType() << ", but the function type says "
                           << type.getInput(i);
  return oskel::success();
}

// Reads the name, the typed arguments, the optional results, the optional attributes and the body,
// in the order print writes them. The function type is put together from the parts and never read
// as a whole.
oskel::ParseResult FuncOp::parse(OpAsmParser &parser, OperationState &state) {
  StringAttr name;
  oskel::SmallVector<OpAsmParser::Argument, 4> arguments;
  if (parser.parseSymbolName(name) ||
      parser.parseArgumentList(arguments, OpAsmParser::Delimiter::Paren, /*allowType=*/true))
    return oskel::failure();
  oskel::SmallVector<Type, 2> results;
  // Results take three forms: `-> i32` gives one, `-> (i32, f32)` gives two, and `-> ()` gives
  // none, as does leaving out the arrow.
  if (oskel::succeeded(parser.parseOptionalArrow())) {
    if (oskel::succeeded(parser.parseOptionalLParen())) {
      // The closing parenthesis is tried first, so that `()` ends here and the type list is parsed
      // only when something stands between the parentheses.
      if (oskel::failed(parser.parseOptionalRParen()) &&
          (parser.parseTypeList(results) || parser.parseRParen()))
        return oskel::failure();
    } else {
      Type result;
      if (parser.parseType(result))
        return oskel::failure();
      results.push_back(result);
    }
  }
  // Taken before the dictionary is read, so that the error below points at its start and not past
  // its end.
  oskel::SMLoc dictLoc = parser.getCurrentLocation();
  if (parser.parseOptionalAttrDictWithKeyword(state.attributes))
    return oskel::failure();
  // The signature gives these two; a second copy in the dictionary would be ambiguous.
  if (state.attributes.get(getSymNameAttrName()) || state.attributes.get(getFunctionTypeAttrName()))
    return parser.emitError(dictLoc, "'sym_name' and 'function_type' are given by the signature "
                                     "and may not appear in the attributes");
  oskel::SmallVector<Type, 4> inputs;
  for (const OpAsmParser::Argument &argument : arguments)
    inputs.push_back(argument.type);
  state.addAttribute(getSymNameAttrName(), name);
  state.addAttribute(getFunctionTypeAttrName(),
                     TypeAttr::get(FunctionType::get(parser.getContext(), inputs, results)));
  // The same arguments that supplied the input types are handed to the region as its entry
  // arguments, which keeps the block and the 'function_type' attribute in agreement.
  return parser.parseRegion(*state.addRegion(), arguments, /*enableNameShadowing=*/false);
}

void FuncOp::print(OpAsmPrinter &printer) {
  FunctionType type = getFunctionType();
  Block *entry = getEntryBlock();
  // The signature is written from the entry block; without a matching one only the generic
  // form says everything.
  if (!type || !entry || entry->getNumArguments() != type.getNumInputs() ||
      !getOperation()->getAttrOfType<StringAttr>(getSymNameAttrName())) {
    printer.printGenericOp(getOperation(), /*printOpName=*/false);
    return;
  }
  printer << ' ';
  printer.printSymbolName(getSymName());
  printer << '(';
  for (unsigned i = 0; i < entry->getNumArguments(); ++i) {
    if (i)
      printer << ", ";
    printer.printRegionArgument(entry->getArgument(i));
  }
  printer << ')';
  oskel::ArrayRef<Type> results = type.getResults();
  // A lone function type keeps its parentheses. Written as `-> () -> i32`, the parser would take
  // `()` for an empty result list and stop at the second arrow; `-> (() -> i32)` reads back as one
  // result.
  if (results.size() == 1 && !oskel::isa<FunctionType>(results[0])) {
    printer << " -> ";
    printer.printType(results[0]);
  } else if (!results.empty()) {
    printer << " -> (" << TypeRange(results) << ')';
  }
  // These two names are left out because the signature already shows them and parse rejects them
  // in the dictionary.
  printer.printOptionalAttrDictWithKeyword(getOperation()->getAttrs(),
                                           {getSymNameAttrName(), getFunctionTypeAttrName()});
  printer << ' ';
  printer.printRegion(getBody(), /*printEntryBlockArgs=*/false, /*printBlockTerminators=*/true);
}

void ReturnOp::build(OpBuilder &, OperationState &state, ValueRange operands) {
  state.addOperands(operands);
}

// Only the direct parent counts, so a return nested in the region of another operation inside the
// function is refused. Operands are matched with the function's results by position, and the
// counts must agree before the loop indexes both.
oskel::LogicalResult ReturnOp::verify() {
  Operation *parent = getOperation()->getParentOp();
  FuncOp func = parent ? oskel::dyn_cast<FuncOp>(parent) : FuncOp();
  if (!func)
    return emitOpError("expects its parent to be 'fn.func'");
  FunctionType type = func.getFunctionType();
  // The function reports its own missing type.
  if (!type)
    return oskel::success();
  unsigned count = getOperation()->getNumOperands();
  if (count != type.getNumResults())
    return emitOpError() << "has " << count << " operands, but the enclosing function returns "
                         << type.getNumResults() << " values";
  for (unsigned i = 0; i < count; ++i)
    if (getOperation()->getOperand(i).getType() != type.getResult(i))
      return emitOpError() << "operand " << i << " has type "
                           << getOperation()->getOperand(i).getType()
                           << ", but the enclosing function returns " << type.getResult(i);
  return oskel::success();
}

oskel::ParseResult ReturnOp::parse(OpAsmParser &parser, OperationState &state) {
  oskel::SMLoc operandsLoc = parser.getCurrentLocation();
  oskel::SmallVector<OpAsmParser::UnresolvedOperand, 2> operands;
  if (parser.parseOperandList(operands) || parser.parseOptionalAttrDict(state.attributes))
    return oskel::failure();
  // Without operands there is no colon and no type list, and print leaves both out as well.
  if (operands.empty())
    return oskel::success();
  oskel::SmallVector<Type, 2> types;
  if (parser.parseColonTypeList(types))
    return oskel::failure();
  // Operands are only names until their types are known, so they are resolved last. In `%a, %b :
  // i32, f32` the types follow the order of the names.
  return parser.resolveOperands(operands, types, operandsLoc, state.operands);
}

void ReturnOp::print(OpAsmPrinter &printer) {
  Operation *op = getOperation();
  if (op->getNumOperands() != 0) {
    printer << ' ';
    printer.printOperands(op->getOperands());
  }
  printer.printOptionalAttrDict(op->getAttrs());
  if (op->getNumOperands() != 0)
    printer << " : " << op->getOperandTypes();
}

// ModuleOp::create loads this dialect before it makes an operation, so this registration has run
// by the time the name is looked up.
FnDialect::FnDialect(VORNContext *context)
    : Dialect(getDialectNamespace(), context, TypeID::get<FnDialect>()) {
  addOperations<FuncOp, ModuleOp, ReturnOp>();
}

FnDialect::~FnDialect() = default;

} // namespace vorn::fn

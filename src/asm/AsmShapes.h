// The nine shapes of the math operations' textual forms, one template each, named after the
// family column of ops.def: `<Family>Form<Op>::parse` reads what follows the operation name into
// an operation state, `<Family>Form<Op>::print` writes it back, starting with a space.
#pragma once

#include "AsmClauses.h"

#include <math_dialect/MathTypeRules.h>

namespace vorn::math::form {

// The flag set stored in a created operation's record (null when a client cleared it).
template <typename OpT> arith::FastMathFlagsAttr storedFlags(OpT op) {
  return op.getOperation()->template getPropertiesAs<typename OpT::Properties>().fastmath;
}

// Puts a flag set read by the clause into the state's record, made on first use; an absent
// clause makes no record.
template <typename OpT> void storeFlags(OperationState &state, arith::FastMathFlagsAttr flags) {
  if (flags)
    state.getOrAddProperties<typename OpT::Properties>().fastmath = flags;
}

inline Type resultType(Operation *op) { return op->getResult(0).getType(); }
inline Type operandType(Operation *op, unsigned i) { return op->getOperand(i).getType(); }

// The tail that every fast-math shape reads after its operands: the optional `fastmath` clause,
// stored into the record, then the dictionary with the inherent check and the N types.
template <typename OpT, std::size_t N>
oskel::ParseResult parseFastMathTail(OpAsmParser &parser, OperationState &state,
                                     std::array<Type, N> &types) {
  arith::FastMathFlagsAttr flags;
  if (parseFastMathClause(parser, flags))
    return oskel::failure();
  storeFlags<OpT>(state, flags);
  if (parseAttrDict(parser, state, /*checkInherent=*/true) || parseTypeClause(parser, types))
    return oskel::failure();
  return oskel::success();
}

// The tail that every fast-math shape writes after its operands: the clause of the stored flags,
// the dictionary without "fastmath", then `types`.
template <typename OpT>
void printFastMathTail(OpT op, OpAsmPrinter &printer, oskel::ArrayRef<Type> types) {
  Operation *operation = op.getOperation();
  printFastMathClause(printer, operation->getContext(), storedFlags(op));
  oskel::StringRef elided[] = {"fastmath"};
  printAttrDict(printer, operation, elided);
  printTypeClause(printer, types);
}

// Contract of the fast-math shapes below: N operands written with commas, then the optional
// `fastmath` clause, the dictionary with the inherent check and one type for every operand and
// the one result; printing leaves "fastmath" out of the dictionary and shows the result's type.
template <typename OpT, std::size_t N> struct SameTypeFastMathForm {
  static constexpr unsigned NumOperands = N, NumResults = 1;
  static oskel::ParseResult parse(OpAsmParser &parser, OperationState &state) {
    OperandList<N> operands;
    std::array<Type, 1> type;
    if (parseOperandList(parser, operands) || parseFastMathTail<OpT>(parser, state, type))
      return oskel::failure();
    state.types.push_back(type[0]);
    std::array<Type, N> types;
    types.fill(type[0]);
    return resolveEach(parser, operands, types, state);
  }
  static void print(OpT op, OpAsmPrinter &printer) {
    Operation *operation = op.getOperation();
    printOperandList(printer, operation);
    printFastMathTail(op, printer, resultType(operation));
  }
};

// operand ("fastmath" flag-set)? attribute-dictionary ":" type
template <typename OpT> struct UnaryFloatForm : SameTypeFastMathForm<OpT, 1> {};

// operand "," operand ("fastmath" flag-set)? attribute-dictionary ":" type
template <typename OpT> struct BinaryFloatForm : SameTypeFastMathForm<OpT, 2> {};

// operand "to" "[" operand "," operand "]" ("fastmath" flag-set)? attribute-dictionary ":" type
template <typename OpT> struct TernaryFloatForm {
  static constexpr unsigned NumOperands = 3, NumResults = 1;
  static oskel::ParseResult parse(OpAsmParser &parser, OperationState &state) {
    OperandList<1> value;
    OperandList<2> bounds;
    std::array<Type, 1> type;
    if (parseOperandList(parser, value) || parser.parseKeyword("to", "") || parser.parseLSquare() ||
        parseOperandList(parser, bounds) || parser.parseRSquare() ||
        parseFastMathTail<OpT>(parser, state, type))
      return oskel::failure();
    state.types.push_back(type[0]);
    std::array<Type, 2> boundTypes = {type[0], type[0]};
    if (resolveEach(parser, value, type, state))
      return oskel::failure();
    return resolveEach(parser, bounds, boundTypes, state);
  }
  static void print(OpT op, OpAsmPrinter &printer) {
    Operation *operation = op.getOperation();
    printer << ' ';
    printer.printOperand(operation->getOperand(0));
    printer << " to [";
    printer.printOperand(operation->getOperand(1));
    printer << ", ";
    printer.printOperand(operation->getOperand(2));
    printer << ']';
    printFastMathTail(op, printer, resultType(operation));
  }
};

// operand "," operand ("fastmath" flag-set)? attribute-dictionary ":" type "," type
// The first type is the base's and the result's, the second the exponent's.
template <typename OpT> struct BinaryFloatIntForm {
  static constexpr unsigned NumOperands = 2, NumResults = 1;
  static oskel::ParseResult parse(OpAsmParser &parser, OperationState &state) {
    OperandList<2> operands;
    std::array<Type, 2> types;
    if (parseOperandList(parser, operands) || parseFastMathTail<OpT>(parser, state, types))
      return oskel::failure();
    state.types.push_back(types[0]);
    return resolveEach(parser, operands, types, state);
  }
  static void print(OpT op, OpAsmPrinter &printer) {
    Operation *operation = op.getOperation();
    printOperandList(printer, operation);
    Type types[] = {operandType(operation, 0), operandType(operation, 1)};
    printFastMathTail(op, printer, types);
  }
};

// operand "," operand "," operand rounding-mode? ("fastmath" flag-set)? attribute-dictionary
// ":" type, the rounding mode a bare or quoted word.
template <typename OpT> struct TernaryFloatRoundingForm {
  static constexpr unsigned NumOperands = 3, NumResults = 1;
  using Properties = typename OpT::Properties;

  static oskel::ParseResult parse(OpAsmParser &parser, OperationState &state) {
    OperandList<3> operands;
    arith::RoundingModeAttr mode;
    std::array<Type, 1> type;
    if (parseOperandList(parser, operands) || parseRoundingModeWord(parser, mode))
      return oskel::failure();
    if (mode)
      state.getOrAddProperties<Properties>().roundingmode = mode;
    if (parseFastMathTail<OpT>(parser, state, type))
      return oskel::failure();
    state.types.push_back(type[0]);
    std::array<Type, 3> types = {type[0], type[0], type[0]};
    return resolveEach(parser, operands, types, state);
  }
  static void print(OpT op, OpAsmPrinter &printer) {
    Operation *operation = op.getOperation();
    const Properties &record = operation->getPropertiesAs<Properties>();
    printOperandList(printer, operation);
    printRoundingModeWord(printer, record.roundingmode);
    printFastMathClause(printer, operation->getContext(), record.fastmath);
    oskel::StringRef elided[] = {"roundingmode", "fastmath"};
    printAttrDict(printer, operation, elided);
    printTypeClause(printer, resultType(operation));
  }
};

// Contract of the integer shapes: N operands, the dictionary without any check (these operations
// have no inherent attribute, so an entry "fastmath" is an ordinary one) and one type for every
// operand and the result; printing shows the whole dictionary.
template <typename OpT, std::size_t N> struct SameTypeIntForm {
  static constexpr unsigned NumOperands = N, NumResults = 1;
  static oskel::ParseResult parse(OpAsmParser &parser, OperationState &state) {
    OperandList<N> operands;
    std::array<Type, 1> type;
    if (parseOperandList(parser, operands) ||
        parseAttrDict(parser, state, /*checkInherent=*/false) || parseTypeClause(parser, type))
      return oskel::failure();
    state.types.push_back(type[0]);
    std::array<Type, N> types;
    types.fill(type[0]);
    return resolveEach(parser, operands, types, state);
  }
  static void print(OpT op, OpAsmPrinter &printer) {
    Operation *operation = op.getOperation();
    printOperandList(printer, operation);
    printAttrDict(printer, operation, {});
    printTypeClause(printer, resultType(operation));
  }
};

// operand attribute-dictionary ":" type
template <typename OpT> struct UnaryIntForm : SameTypeIntForm<OpT, 1> {};

// operand "," operand attribute-dictionary ":" type
template <typename OpT> struct BinaryIntForm : SameTypeIntForm<OpT, 2> {};

// operand attribute-dictionary ":" type, the type being the operand's; the result is the i1 of
// the same shape. A non-empty flag set travels in the dictionary.
template <typename OpT> struct FloatClassifyForm {
  static constexpr unsigned NumOperands = 1, NumResults = 1;
  static oskel::ParseResult parse(OpAsmParser &parser, OperationState &state) {
    OperandList<1> operand;
    std::array<Type, 1> type;
    if (parseOperandList(parser, operand) || parseAttrDict(parser, state, /*checkInherent=*/true) ||
        parseTypeClause(parser, type))
      return oskel::failure();
    // The result type is derived from a float type only.
    if (!isFloatLike(type[0]))
      return parser.emitError(parser.getNameLoc())
             << "'operand' must be floating-point-like, but got " << type[0];
    state.types.push_back(i1TypeOfSameShape(type[0]));
    return resolveEach(parser, operand, type, state);
  }
  static void print(OpT op, OpAsmPrinter &printer) {
    Operation *operation = op.getOperation();
    printOperandList(printer, operation);
    printAttrDictWithFlags(printer, operation, storedFlags(op));
    printTypeClause(printer, operandType(operation, 0));
  }
};

// operand ("fastmath" flag-set)? attribute-dictionary ":" type, the type being the operand's and
// that of both results.
template <typename OpT> struct UnaryFloatTwoResultForm {
  static constexpr unsigned NumOperands = 1, NumResults = 2;
  static oskel::ParseResult parse(OpAsmParser &parser, OperationState &state) {
    OperandList<1> operand;
    std::array<Type, 1> type;
    if (parseOperandList(parser, operand) || parseFastMathTail<OpT>(parser, state, type))
      return oskel::failure();
    state.types.push_back(type[0]);
    state.types.push_back(type[0]);
    return resolveEach(parser, operand, type, state);
  }
  static void print(OpT op, OpAsmPrinter &printer) {
    Operation *operation = op.getOperation();
    printOperandList(printer, operation);
    printFastMathTail(op, printer, operandType(operation, 0));
  }
};

// True when a discardable attribute bears the name of one of the operation's inherent ones: an
// entry its record refused (of another kind) or one set after creation.
inline bool hasDiscardableNamedLikeInherent(Operation *op) {
  oskel::ArrayRef<NamedAttribute> attrs = op->getAttrs();
  // Most operations carry no discardable attribute at all.
  if (attrs.empty())
    return false;
  for (StringAttr inherentName : op->getName().getAttributeNames())
    for (const NamedAttribute &entry : attrs)
      if (entry.getName() == inherentName)
        return true;
  return false;
}

// Contract of every shape's printing: the custom form when the operation has the shape's operands
// and results and nothing the form cannot show (regions, successors, a discardable entry named
// like an inherent attribute, which the custom forms read as the inherent one or leave out);
// otherwise the generic form after the already printed name, since unverified IR may hold any
// structure.
template <typename Form, typename OpT> void printShape(OpT op, OpAsmPrinter &printer) {
  Operation *operation = op.getOperation();
  if (operation->getNumOperands() != Form::NumOperands ||
      operation->getNumResults() != Form::NumResults || operation->getNumRegions() != 0 ||
      operation->getNumSuccessors() != 0 || hasDiscardableNamedLikeInherent(operation))
    return printer.printGenericOp(operation, /*printOpName=*/false);
  Form::print(op, printer);
}

} // namespace vorn::math::form

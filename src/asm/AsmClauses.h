// The clauses that the textual forms of the math operations are built from: operand lists, the
// optional `fastmath` clause, the rounding-mode word of the fused multiply-add, the attribute
// dictionary with its inherent-attribute check, and the type clause. The shape templates of
// AsmShapes.h combine them; nothing here knows an operation class.
#pragma once

#include <vorn/OpAsm.h>
#include <vorn/Operation.h>
#include <vorn/arith/ArithAttributes.h>

#include <oskel/ArrayRef.h>
#include <oskel/SMLoc.h>
#include <oskel/StringRef.h>

#include <array>
#include <cstddef>

namespace vorn::math::form {

using UnresolvedOperand = OpAsmParser::UnresolvedOperand;

// Operands as read; each keeps its own position.
template <std::size_t N> struct OperandList { std::array<UnresolvedOperand, N> operands; };

// Reads N operands separated by commas (result numbers allowed).
template <std::size_t N>
oskel::ParseResult parseOperandList(OpAsmParser &parser, OperandList<N> &list) {
  for (std::size_t i = 0; i < N; ++i) {
    if (i && parser.parseComma())
      return oskel::failure();
    if (parser.parseOperand(list.operands[i]))
      return oskel::failure();
  }
  return oskel::success();
}

// Writes a space and the operands separated by ", ".
void printOperandList(OpAsmPrinter &printer, Operation *op);

// Reads the optional `fastmath` clause. Leaves `flags` null when the word is absent; otherwise
// stores the non-null flag set read, or fails after a report.
oskel::ParseResult parseFastMathClause(OpAsmParser &parser, arith::FastMathFlagsAttr &flags);

// Writes " fastmath" and the stripped flag set, unless `flags` is the empty set. A null set, left
// by a client that cleared the field, writes nothing either: it reads back as unset.
void printFastMathClause(OpAsmPrinter &printer, VORNContext *context,
                         arith::FastMathFlagsAttr flags);

// Whether `flags` is the empty set of `context` (uniqued, so compared by identity).
bool isEmptyFlagSet(VORNContext *context, arith::FastMathFlagsAttr flags);

// Reads the optional rounding-mode word of the fused multiply-add, bare or quoted. Leaves `mode`
// null when there is none (or the literal is empty).
oskel::ParseResult parseRoundingModeWord(OpAsmParser &parser, arith::RoundingModeAttr &mode);

// Writes a space and the bare word of a non-null mode.
void printRoundingModeWord(OpAsmPrinter &printer, arith::RoundingModeAttr mode);

// Reads the optional attribute dictionary into the state's attributes. With `checkInherent`, the
// entries named like an inherent attribute of the operation go through the operation's inherent
// check, whose report starts "'<operation name>' op " at the dictionary's position.
oskel::ParseResult parseAttrDict(OpAsmParser &parser, OperationState &state, bool checkInherent);

// Writes the operation's discardable attributes, leaving out `elided`.
void printAttrDict(OpAsmPrinter &printer, Operation *op, oskel::ArrayRef<oskel::StringRef> elided);

// Writes the dictionary of a classification test: a non-empty stored flag set is an entry of its
// own among the discardable attributes, in name order.
void printAttrDictWithFlags(OpAsmPrinter &printer, Operation *op, arith::FastMathFlagsAttr flags);

// Reads ":" and then N types separated by commas.
template <std::size_t N>
oskel::ParseResult parseTypeClause(OpAsmParser &parser, std::array<Type, N> &types) {
  if (parser.parseColon())
    return oskel::failure();
  for (std::size_t i = 0; i < N; ++i) {
    if (i && parser.parseComma())
      return oskel::failure();
    if (parser.parseType(types[i]))
      return oskel::failure();
  }
  return oskel::success();
}

// Writes " : " and the types separated by ", ".
void printTypeClause(OpAsmPrinter &printer, oskel::ArrayRef<Type> types);

// Resolves each operand against its type in order; the first failure ends it.
template <std::size_t N>
oskel::ParseResult resolveEach(OpAsmParser &parser, OperandList<N> &list,
                               const std::array<Type, N> &types, OperationState &state) {
  for (std::size_t i = 0; i < N; ++i)
    if (parser.resolveOperand(list.operands[i], types[i], state.operands))
      return oskel::failure();
  return oskel::success();
}

} // namespace vorn::math::form

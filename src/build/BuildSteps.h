// The steps that the build overloads of the math operations are made of: operands one by one,
// the fast-math and rounding-mode fields of an owned record, given or inferred result types, the
// conversion of named attributes into the record and the borrowing of a caller's record. One
// family template over the operation class; the rows of BuildOverloads.def call it.
#pragma once

#include <math_dialect/MathOps.h>

#include <oskel/ErrorHandling.h>
#include <oskel/SmallVector.h>

#include <vorn/Interfaces.h>

#include <initializer_list>

namespace vorn::math::detail {

// Contract: the build steps of operation class ConcreteOp. They fill the state they are given and
// nothing else; they emit no diagnostic and check no count, kind or type. A failed inference and a
// failed conversion of named attributes end the process.
template <typename ConcreteOp> struct BuildSteps {
  using Record = typename ConcreteOp::Properties;

  static arith::FastMathFlagsAttr flagsAttr(OpBuilder &builder, arith::FastMathFlags flags) {
    return arith::FastMathFlagsAttr::get(builder.getContext(), flags);
  }

  // Named operands, each by its own append, then the non-null fields into the state's record.
  static void fill(OperationState &state, std::initializer_list<Value> operands,
                   arith::FastMathFlagsAttr fastmath, arith::RoundingModeAttr roundingmode) {
    for (const Value &operand : operands)
      state.addOperands(ValueRange(operand));
    if constexpr (ConcreteOp::HasRecord) {
      // Each store asks for the record afresh; a null field creates none.
      if (fastmath)
        state.getOrAddProperties<Record>().fastmath = fastmath;
      if constexpr (ConcreteOp::HasRoundingmode)
        if (roundingmode)
          state.getOrAddProperties<Record>().roundingmode = roundingmode;
    }
    (void)roundingmode;
  }

  static void appendTypes(OperationState &state, TypeRange types) {
    state.types.reserve(state.types.size() + types.size());
    for (std::size_t i = 0; i < types.size(); ++i)
      state.types.push_back(types[i]);
  }
  static void appendTypes(OperationState &state, std::initializer_list<Type> types) {
    appendTypes(state, TypeRange(oskel::ArrayRef<Type>(types.begin(), types.size())));
  }

  // The inference of the builds with named operands: over every operand the state holds; a
  // failure is handed to the framework's fatal report, which does not return.
  static void inferNamed(OperationState &state) {
    oskel::SmallVector<Type, 2> inferred;
    if (oskel::failed(infer(state, ValueRange(state.operands), inferred)))
      vorn::detail::reportFatalInferReturnTypesError(state);
    appendTypes(state, TypeRange(inferred));
  }

  static void genericWithTypes(OperationState &state, TypeRange resultTypes, ValueRange operands,
                               oskel::ArrayRef<NamedAttribute> attributes) {
    state.addOperands(operands);
    state.addAttributes(attributes);
    appendTypes(state, resultTypes);
    if (!attributes.empty())
      convertAttributes(state);
  }
  static void genericInferred(OperationState &state, ValueRange operands,
                              oskel::ArrayRef<NamedAttribute> attributes) {
    state.addOperands(operands);
    state.addAttributes(attributes);
    // The conversion goes first: its failure is the one reported when both would fail.
    if (!attributes.empty())
      convertAttributes(state);
    inferGeneric(state, operands);
  }

  static void borrowedWithTypes(OperationState &state, TypeRange resultTypes, ValueRange operands,
                                const Record &record, oskel::ArrayRef<NamedAttribute> attributes) {
    borrow(state, operands, record, attributes);
    appendTypes(state, resultTypes);
  }
  static void borrowedInferred(OperationState &state, ValueRange operands, const Record &record,
                               oskel::ArrayRef<NamedAttribute> attributes) {
    borrow(state, operands, record, attributes);
    inferGeneric(state, operands);
  }

private:
  static oskel::LogicalResult infer(OperationState &state, ValueRange operands,
                                    oskel::SmallVectorImpl<Type> &inferred) {
    DictionaryAttr attributes = state.attributes.getDictionary(state.getContext());
    return ConcreteOp::inferReturnTypes(state.getContext(), state.location, operands, attributes,
                                        state.getRawProperties(), RegionRange(state.regions),
                                        inferred);
  }

  // The inference of the generic builds: over the operands argument alone.
  static void inferGeneric(OperationState &state, ValueRange operands) {
    oskel::SmallVector<Type, 2> inferred;
    if (oskel::failed(infer(state, operands, inferred)))
      oskel::report_fatal_error("Failed to infer result type(s).", true);
    appendTypes(state, TypeRange(inferred));
  }

  // The dictionary of all the state's attributes into its record, without diagnostics. The
  // registered hook of this class does the conversion; a name that is not registered as this
  // class has no such hook, so the class's own conversion stands in for it.
  static void convertAttributes(OperationState &state) {
    if constexpr (ConcreteOp::HasRecord) {
      Record &record = state.getOrAddProperties<Record>();
      DictionaryAttr dictionary = state.attributes.getDictionary(state.getContext());
      oskel::LogicalResult converted =
          state.name.getTypeID() == TypeID::get<ConcreteOp>()
              ? state.name.setOpPropertiesFromAttribute(state.getRawProperties(), dictionary, {})
              : ConcreteOp::setPropertiesFromAttr(record, dictionary, {});
      if (oskel::failed(converted))
        oskel::report_fatal_error("Property conversion failed.", true);
    }
  }

  static void borrow(OperationState &state, ValueRange operands, const Record &record,
                     oskel::ArrayRef<NamedAttribute> attributes) {
    state.addOperands(operands);
    // The state holds the caller's record by address and never frees it; later changes to the
    // record reach the operation created from the state.
    state.useProperties(const_cast<Record &>(record));
    state.addAttributes(attributes);
  }
};

// The last steps of every create: the operation that the builder creates from the filled state, as
// the class, or the null operation when it is not of the class (it stays created).
template <typename ConcreteOp>
ConcreteOp createFromState(OpBuilder &builder, const OperationState &state) {
  Operation *op = builder.create(state);
  // A null operation has no name to compare; it gives the null result.
  if (!op || op->getName().getTypeID() != TypeID::get<ConcreteOp>())
    return ConcreteOp();
  return ConcreteOp(op);
}

} // namespace vorn::math::detail

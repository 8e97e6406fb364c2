// The arith dialect's operation interfaces: reading an operation's fast-math flags and rounding
// mode without knowing its class.
#pragma once

#include <vorn/OpDefinition.h>
#include <vorn/arith/ArithAttributes.h>

namespace vorn::arith {

namespace detail {
// Contract of a ConcreteOp modelling ArithFastMathInterface: a member `getFastMathFlagsAttr()`
// giving its stored flags (null when unset) and a static `getFastMathAttrName()`.
struct ArithFastMathInterfaceInterfaceTraits {
  struct Concept {
    FastMathFlagsAttr (*getFastMathFlagsAttr)(const Concept *, Operation *);
    oskel::StringRef (*getFastMathAttrName)();
  };
  template <typename ConcreteOp> struct Model : Concept {
    Model() : Concept{&getFastMathFlagsAttr, &getFastMathAttrName} {}
    static FastMathFlagsAttr getFastMathFlagsAttr(const Concept *, Operation *op) {
      return ConcreteOp(op).getFastMathFlagsAttr();
    }
    static oskel::StringRef getFastMathAttrName() { return ConcreteOp::getFastMathAttrName(); }
  };
};

// Contract of a ConcreteOp modelling ArithRoundingModeInterface: a member
// `getRoundingModeAttr()` (null when unset) and a static `getRoundingModeAttrName()`.
struct ArithRoundingModeInterfaceInterfaceTraits {
  struct Concept {
    RoundingModeAttr (*getRoundingModeAttr)(const Concept *, Operation *);
    oskel::StringRef (*getRoundingModeAttrName)();
  };
  template <typename ConcreteOp> struct Model : Concept {
    Model() : Concept{&getRoundingModeAttr, &getRoundingModeAttrName} {}
    static RoundingModeAttr getRoundingModeAttr(const Concept *, Operation *op) {
      return ConcreteOp(op).getRoundingModeAttr();
    }
    static oskel::StringRef getRoundingModeAttrName() {
      return ConcreteOp::getRoundingModeAttrName();
    }
  };
};
} // namespace detail

// An operation that carries fast-math flags.
class OSKEL_EXPORT ArithFastMathInterface
    : public OpInterface<ArithFastMathInterface, detail::ArithFastMathInterfaceInterfaceTraits> {
public:
  using OpInterface::OpInterface;
  static oskel::StringRef getInterfaceKey() { return "vorn::arith::ArithFastMathInterface"; }
  template <typename ConcreteOp>
  struct Trait : vorn::detail::InterfaceTraitBase<ConcreteOp, ArithFastMathInterface, Trait> {
    static oskel::StringRef getTraitKey() {
      return "vorn::arith::ArithFastMathInterface::Trait<Empty>";
    }
  };

  FastMathFlagsAttr getFastMathFlagsAttr() const {
    return Table->getFastMathFlagsAttr(Table, getOperation());
  }
  oskel::StringRef getFastMathAttrName() const { return Table->getFastMathAttrName(); }
};

// An operation that carries a rounding mode.
class OSKEL_EXPORT ArithRoundingModeInterface
    : public OpInterface<ArithRoundingModeInterface,
                         detail::ArithRoundingModeInterfaceInterfaceTraits> {
public:
  using OpInterface::OpInterface;
  static oskel::StringRef getInterfaceKey() { return "vorn::arith::ArithRoundingModeInterface"; }
  template <typename ConcreteOp>
  struct Trait : vorn::detail::InterfaceTraitBase<ConcreteOp, ArithRoundingModeInterface, Trait> {
    static oskel::StringRef getTraitKey() {
      return "vorn::arith::ArithRoundingModeInterface::Trait<Empty>";
    }
  };

  RoundingModeAttr getRoundingModeAttr() const {
    return Table->getRoundingModeAttr(Table, getOperation());
  }
  oskel::StringRef getRoundingModeAttrName() const { return Table->getRoundingModeAttrName(); }
};

} // namespace vorn::arith

// The math dialect: namespace "math", its 46 operations, its inliner interface and the promise of
// a lowering interface.
#pragma once

#include <oskel/Compiler.h>

#include <vorn/Dialect.h>
#include <vorn/arith/ArithAttributes.h>

namespace vorn::math {
class MathDialect;
}
VORN_DECLARE_EXPLICIT_TYPE_ID(vorn::math::MathDialect)

namespace vorn::math {

class OSKEL_EXPORT MathDialect : public Dialect {
public:
  // Loads "arith" into the context unless it is loading right now, then registers everything.
  explicit MathDialect(VORNContext *context);
  ~MathDialect() override;

  static oskel::StringRef getDialectNamespace() { return "math"; }

  // Folded poison becomes a ub poison operation; any other constant an arith constant, or null.
  Operation *materializeConstant(OpBuilder &builder, Attribute value, Type type,
                                 Location loc) override;

  // The empty fast-math flag set of this context, the default of every `fastmath` field.
  arith::FastMathFlagsAttr getNoFastMathFlags() const { return NoFastMathFlags; }

private:
  void initialize();

  arith::FastMathFlagsAttr NoFastMathFlags;
};

namespace detail {
// The number of math inliner interfaces alive in the process, for lifetime checks.
OSKEL_EXPORT int getLiveInlinerInterfaceCount();
} // namespace detail

} // namespace vorn::math

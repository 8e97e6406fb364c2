// The arith dialect: fast-math flags, rounding modes and constants.
#pragma once

#include <vorn/Dialect.h>

namespace vorn::arith {
class ArithDialect;
}
VORN_DECLARE_EXPLICIT_TYPE_ID(vorn::arith::ArithDialect)

namespace vorn::arith {

// Namespace "arith". Its attributes print as `#arith.<mnemonic><body>`; parseAttribute reads
// the part after `#arith.`: the mnemonic ("fastmath", "rounding") and the body.
class OSKEL_EXPORT ArithDialect : public Dialect {
public:
  explicit ArithDialect(VORNContext *context);
  ~ArithDialect() override;
  static oskel::StringRef getDialectNamespace() { return "arith"; }

  Attribute parseAttribute(AsmParser &parser, Type type) const override;
  void printAttribute(Attribute attr, AsmPrinter &printer) const override;
  // Constants of the kinds ConstantOp::materialize accepts.
  Operation *materializeConstant(OpBuilder &builder, Attribute value, Type type,
                                 Location loc) override;

  // The name of a constant's value entry, interned once.
  StringAttr getConstantValueName() const { return ConstantValueName; }

private:
  StringAttr ConstantValueName;
};

} // namespace vorn::arith

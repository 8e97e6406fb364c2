// The test dialect's registration, constant materialisation and identities.
#include "TestOps.h"

// Gives the test classes their type identities and ties the dialect to its operations: the
// constructor registers the five operation classes, and materializeConstant turns an integer
// attribute into a `test.const`.
VORN_DEFINE_EXPLICIT_TYPE_ID(testir::ConstOp)
VORN_DEFINE_EXPLICIT_TYPE_ID(testir::AddOneOp)
VORN_DEFINE_EXPLICIT_TYPE_ID(testir::ContainerOp)
VORN_DEFINE_EXPLICIT_TYPE_ID(testir::SinkOp)
VORN_DEFINE_EXPLICIT_TYPE_ID(testir::EchoOp)
VORN_DEFINE_EXPLICIT_TYPE_ID(testir::TestDialect)
VORN_DEFINE_EXPLICIT_TYPE_ID(testir::AddOneProperties)

namespace testir {

TestDialect::TestDialect(VORNContext *context)
    : Dialect("test", context, TypeID::get<TestDialect>()) {
  addOperations<AddOneOp, ConstOp, ContainerOp, EchoOp, SinkOp>();
}

Operation *TestDialect::materializeConstant(OpBuilder &builder, Attribute value, Type type,
                                            Location loc) {
  // Only integer constants have an operation here.
  if (!oskel::isa_and_nonnull<IntegerAttr>(value))
    return nullptr;
  // The result type is taken from `type` as given, without comparing it with the type of the
  // value.
  return builder.create<ConstOp>(loc, value, type);
}

} // namespace testir

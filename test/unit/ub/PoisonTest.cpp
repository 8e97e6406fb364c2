// The poison attribute, its interface, `ub.poison` and the dialect's constant hook.
#include "DialectTestSupport.h"

namespace vorn::testing {
namespace {

using namespace vorn::ub;

// The fixture adds nothing of its own; the tests work on the `context`, `builder`, `module` and
// `loc` they inherit. They follow poison from a uniqued attribute, through the interface that
// recognises it, to the operation that carries it as `value`, and then to folding, constant
// materialisation and the verifier's two refusals.
class Poison : public DialectTest {};

TEST_F(Poison, AttributeIsUniquedAndTestedByItsIdentity) {
  PoisonAttr poison = PoisonAttr::get(&context);
  EXPECT_EQ(poison, PoisonAttr::get(&context));
  // The identity is compared with the one held by the resolver specialisation, because `isa` on
  // the following lines can only tell kinds apart if both sides use that same identity.
  EXPECT_EQ(Attribute(poison).getTypeID(),
            (vorn::detail::TypeIDResolver<PoisonAttr, void>::id.get()));
  EXPECT_TRUE(oskel::isa<PoisonAttr>(Attribute(poison)));
  EXPECT_FALSE(oskel::isa<PoisonAttr>(Attribute(UnitAttr::get(&context))));
  EXPECT_FALSE(oskel::isa<PoisonAttr>(Attribute(FloatAttr::get(builder.getF32Type(), 0.0))));
  EXPECT_EQ(Attribute(poison).getDialect(), context.getLoadedDialect<UBDialect>());
  // Another context has its own poison.
  VORNContext other;
  EXPECT_NE(Attribute(PoisonAttr::get(&other)), Attribute(poison));
}

TEST_F(Poison, InterfaceIsInThePoisonKindsMapUnderItsKey) {
  Attribute poison = PoisonAttr::get(&context);
  // The key is obtained from the interface's spelled-out name, so the next check ties the
  // interface's identity to exactly this string. A changed spelling would give another key and
  // break the map lookups below.
  TypeID key =
      vorn::detail::FallbackTypeIDResolver::registerImplicitTypeID("vorn::ub::PoisonAttrInterface");
  EXPECT_EQ(PoisonAttrInterface::getInterfaceID(), key);
  EXPECT_NE(poison.getAbstractAttribute().getInterface(key), nullptr);
  // Constructing the interface from an attribute is itself the test for support: it converts to
  // true here, and to false for the other kinds in the loop.
  EXPECT_TRUE(PoisonAttrInterface(poison));
  EXPECT_EQ(Attribute(PoisonAttrInterface(poison)), poison);
  // Kinds that are not poison do not implement it.
  for (Attribute other :
       {Attribute(UnitAttr::get(&context)), Attribute(IntegerAttr::get(builder.getI32Type(), 0)),
        Attribute(arith::FastMathFlagsAttr::get(&context, arith::FastMathFlags::fast))}) {
    EXPECT_EQ(other.getAbstractAttribute().getInterface(key), nullptr);
    EXPECT_FALSE(PoisonAttrInterface(other));
  }
}

TEST_F(Poison, CreatedOperationHasTheRequestedType) {
  // A scalar, an i1, an index, a vector and an unranked tensor show that the result type is the
  // caller's choice and is not derived from the poison value.
  Type types[] = {builder.getF32Type(), builder.getI1Type(), builder.getIndexType(),
                  VectorType::get({4}, builder.getF64Type()),
                  UnrankedTensorType::get(builder.getF16Type())};
  for (Type type : types) {
    PoisonOp op = PoisonOp::create(builder, loc, type, PoisonAttr::get(&context));
    ASSERT_TRUE(op);
    EXPECT_EQ(op.getOperation()->getNumResults(), 1u);
    EXPECT_EQ(op.getType(), type);
    EXPECT_EQ(Attribute(op.getValue()), Attribute(PoisonAttr::get(&context)));
    EXPECT_EQ(op.getOperation()->getBlock(), module.getBody());
    EXPECT_TRUE(oskel::succeeded(verify(op.getOperation())));
  }
}

TEST_F(Poison, NullInterfaceValueStandsForThePoisonAttribute) {
  // A default-constructed interface holds no attribute, so `create` has to fill in the context's
  // poison itself; the operation never ends up with a null `value` by this route.
  PoisonOp op = PoisonOp::create(builder, loc, builder.getF32Type(), PoisonAttrInterface());
  ASSERT_TRUE(op);
  EXPECT_EQ(Attribute(op.getValue()), Attribute(PoisonAttr::get(&context)));
}

TEST_F(Poison, FoldsToItsAttributeAndIsConstantLike) {
  PoisonOp op = PoisonOp::create(builder, loc, builder.getF32Type(), PoisonAttr::get(&context));
  oskel::SmallVector<OpFoldResult, 1> results;
  // The operation has no operands, hence the empty list of operand constants. The single result
  // must be an attribute and not an existing value.
  ASSERT_TRUE(oskel::succeeded(op.getOperation()->fold({}, results)));
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].getAttribute(), Attribute(PoisonAttr::get(&context)));
  EXPECT_TRUE(op.getOperation()->getName().hasTrait<OpTrait::ConstantLike>());
}

TEST_F(Poison, DialectMaterialisesPoisonOnly) {
  auto *dialect = context.getLoadedDialect<UBDialect>();
  Type f32 = builder.getF32Type();
  Operation *made = dialect->materializeConstant(builder, PoisonAttr::get(&context), f32, loc);
  ASSERT_NE(made, nullptr);
  ASSERT_TRUE(oskel::isa<PoisonOp>(made));
  EXPECT_EQ(oskel::cast<PoisonOp>(made).getType(), f32);
  // Counted after the successful call, whose operation may already be in the block, so that the
  // comparison below covers only the two refused calls: they must return null and also leave
  // nothing behind.
  std::size_t before = module.getBody()->size();
  EXPECT_EQ(dialect->materializeConstant(builder, FloatAttr::get(f32, 1.0), f32, loc), nullptr);
  EXPECT_EQ(dialect->materializeConstant(builder, Attribute(), f32, loc), nullptr);
  EXPECT_EQ(module.getBody()->size(), before);
}

TEST_F(Poison, VerifierRejectsAValueThatIsNotPoison) {
  DiagnosticLog log(&context);
  // Built from a generic state because `PoisonOp::create` takes a poison value, while this test
  // needs a unit attribute under the name `value`.
  OperationState state(loc, PoisonOp::getOperationName());
  state.addAttribute("value", UnitAttr::get(&context));
  state.addTypes(builder.getF32Type());
  Operation *op = builder.create(state);
  EXPECT_TRUE(oskel::failed(verify(op)));
  EXPECT_EQ(log.only(),
            "'ub.poison' op attribute 'value' must be a poison attribute, but got unit");
}

TEST_F(Poison, VerifierRejectsAMissingValue) {
  DiagnosticLog log(&context);
  OperationState state(loc, PoisonOp::getOperationName());
  // Only the result type is set. Unlike the null interface passed to `create`, an attribute left
  // out of a generic state is not filled in, so the verifier sees it as absent.
  state.addTypes(builder.getF32Type());
  Operation *op = builder.create(state);
  EXPECT_TRUE(oskel::failed(verify(op)));
  EXPECT_EQ(log.only(), "'ub.poison' op requires attribute 'value'");
  oskel::SmallVector<OpFoldResult, 1> results;
  // Folding must cope with an operation the verifier has refused: without `value` it reports
  // failure instead of succeeding with a null attribute.
  EXPECT_TRUE(oskel::failed(op->fold({}, results)));
}

} // namespace
} // namespace vorn::testing

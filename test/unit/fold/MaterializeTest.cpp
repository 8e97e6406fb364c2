// Constant materialisation of the math dialect: poison as ub.poison, everything else through the
// arith constant, and null wherever no operation can be made.
#include "math_dialect/MathDialect.h"

#include <vorn/Block.h>
#include <vorn/Builders.h>
#include <vorn/BuiltinAttributes.h>
#include <vorn/BuiltinTypes.h>
#include <vorn/Context.h>
#include <vorn/Operation.h>
#include <vorn/arith/ArithDialect.h>
#include <vorn/arith/ArithOps.h>
#include <vorn/ub/UBDialect.h>

#include <gtest/gtest.h>

namespace {

using oskel::APFloat;
using namespace vorn;

// Fixture with a fresh context and an empty block per test. The builder appends to that block, so
// block.size() tells how many operations a call to make() inserted.
class Materialize : public ::testing::Test {
protected:
  Materialize() : builder(&ctx) {
    // The hook answers with operations of the ub and arith dialects, so both are loaded beside
    // math before a test calls it.
    ctx.loadDialects<math::MathDialect, arith::ArithDialect, ub::UBDialect>();
    dialect = ctx.getOrLoadDialect<math::MathDialect>();
    builder.setInsertionPointToEnd(&block);
  }
  Operation *make(Attribute value, Type type) {
    return dialect->materializeConstant(builder, value, type, UnknownLoc::get(&ctx));
  }

  // The order of these members matters: the constructor hands &ctx to builder, and destruction
  // runs in reverse, so the block and its operations go before the context they refer to.
  VORNContext ctx;
  Block block;
  OpBuilder builder;
  math::MathDialect *dialect = nullptr;
};

TEST_F(Materialize, PoisonBecomesOnePoisonOperationOfTheRequestedType) {
  Type vec = VectorType::get({4}, builder.getF32Type());
  Operation *op = make(ub::PoisonAttr::get(&ctx), vec);
  ASSERT_NE(op, nullptr);
  EXPECT_EQ(op->getName().getStringRef(), "ub.poison");
  ASSERT_EQ(op->getNumResults(), 1u);
  EXPECT_EQ(op->getResult(0).getType(), vec);
  EXPECT_EQ(block.size(), 1u) << "inserted at the builder's insertion point";
}

TEST_F(Materialize, FloatScalarGoesToTheArithConstant) {
  Attribute value = FloatAttr::get(builder.getF32Type(), APFloat(2.5f));
  Operation *op = make(value, builder.getF32Type());
  ASSERT_NE(op, nullptr);
  auto constant = oskel::dyn_cast<arith::ConstantOp>(op);
  ASSERT_TRUE(constant);
  EXPECT_EQ(Attribute(constant.getValue()), value);
  EXPECT_EQ(op->getResult(0).getType(), builder.getF32Type());
}

TEST_F(Materialize, VectorSplatGoesToTheArithConstant) {
  ShapedType vec = VectorType::get({8}, builder.getF64Type());
  // One value for a vector of eight elements makes a splat, which must come back from the constant
  // as the same attribute, not expanded.
  std::vector<APFloat> one = {APFloat(1.0)};
  Attribute value = DenseElementsAttr::get(vec, one);
  Operation *op = make(value, vec);
  ASSERT_NE(op, nullptr);
  auto constant = oskel::dyn_cast<arith::ConstantOp>(op);
  ASSERT_TRUE(constant);
  EXPECT_EQ(Attribute(constant.getValue()), value);
}

TEST_F(Materialize, WhatTheArithConstantRefusesGivesNull) {
  EXPECT_EQ(make(builder.getStringAttr("x"), builder.getF32Type()), nullptr);
  // The value's type differs from the requested one; no poison is made in its place either.
  EXPECT_EQ(make(FloatAttr::get(builder.getF32Type(), APFloat(1.0f)), builder.getF64Type()),
            nullptr);
  // A refusal must also leave the block untouched; an operation created first and then abandoned
  // would show up here.
  EXPECT_EQ(block.size(), 0u);
}

TEST_F(Materialize, NullAttributeGivesNull) {
  // A default-constructed Attribute is null, and the hook has to answer it with null instead of
  // looking into it.
  EXPECT_EQ(make(Attribute(), builder.getF32Type()), nullptr);
  EXPECT_EQ(block.size(), 0u);
}

} // namespace

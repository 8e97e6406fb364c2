// Builders: Builder (type and attribute getters), OpBuilder (an insertion point and operation
// creation) and ImplicitLocOpBuilder (an OpBuilder with a location of its own).
#pragma once

#include <vorn/Block.h>
#include <vorn/BuiltinAttributes.h>
#include <vorn/BuiltinTypes.h>
#include <vorn/Operation.h>

#include <oskel/ErrorHandling.h>

namespace vorn {

// Getters of the framework's types and attributes in one context.
class OSKEL_EXPORT Builder {
public:
  explicit Builder(VORNContext *context) : Context(context) {}
  VORNContext *getContext() const { return Context; }

  IntegerType getIntegerType(unsigned width, bool isSigned);
  IntegerType getIntegerType(unsigned width);
  IntegerType getI1Type() { return getIntegerType(1); }
  IntegerType getI8Type() { return getIntegerType(8); }
  IntegerType getI16Type() { return getIntegerType(16); }
  IntegerType getI32Type() { return getIntegerType(32); }
  IntegerType getI64Type() { return getIntegerType(64); }
  IndexType getIndexType();
  NoneType getNoneType();
#define VORN_FLOAT_TYPE(Class, Keyword, Accessor) Class get##Class();
#include <vorn/FloatTypes.def>
  Float16Type getF16Type() { return getFloat16Type(); }
  BFloat16Type getBF16Type() { return getBFloat16Type(); }
  Float32Type getF32Type() { return getFloat32Type(); }
  Float64Type getF64Type() { return getFloat64Type(); }
  Float80Type getF80Type() { return getFloat80Type(); }
  Float128Type getF128Type() { return getFloat128Type(); }
  FunctionType getFunctionType(TypeRange inputs, TypeRange results);

  StringAttr getStringAttr(oskel::StringRef text);
  IntegerAttr getIntegerAttr(Type type, std::int64_t value);
  IntegerAttr getIntegerAttr(Type type, const oskel::APInt &value);
  IntegerAttr getI32IntegerAttr(std::int32_t value);
  IntegerAttr getI64IntegerAttr(std::int64_t value);
  IntegerAttr getIndexAttr(std::int64_t value);
  BoolAttr getBoolAttr(bool value);
  FloatAttr getFloatAttr(Type type, double value);
  FloatAttr getFloatAttr(Type type, const oskel::APFloat &value);
  FloatAttr getF32FloatAttr(float value);
  FloatAttr getF64FloatAttr(double value);
  UnitAttr getUnitAttr();
  ArrayAttr getArrayAttr(oskel::ArrayRef<Attribute> values);
  TypeAttr getTypeAttr(Type type);
  DictionaryAttr getDictionaryAttr(oskel::ArrayRef<NamedAttribute> values);
  NamedAttribute getNamedAttr(oskel::StringRef name, Attribute value);
  // A zero of the type (integer, index or float; a splat of zero for shaped types), else null.
  Attribute getZeroAttr(Type type);

  Location getUnknownLoc();
  Location getFileLineColLoc(oskel::StringRef file, unsigned line, unsigned column);

protected:
  VORNContext *Context;
};

// A Builder with an insertion point: operations it creates are inserted there (or left in no
// block when no insertion point is set).
class OSKEL_EXPORT OpBuilder : public Builder {
public:
  // The position before which operations are inserted: (block, op) with op null meaning the end.
  class InsertPoint {
  public:
    InsertPoint() = default;
    InsertPoint(Block *block, Operation *before) : TheBlock(block), Before(before) {}
    bool isSet() const { return TheBlock != nullptr; }
    Block *getBlock() const { return TheBlock; }
    Operation *getPoint() const { return Before; }

  private:
    Block *TheBlock = nullptr;
    Operation *Before = nullptr;
  };

  // Restores the insertion point when destroyed.
  class InsertionGuard {
  public:
    explicit InsertionGuard(OpBuilder &builder)
        : TheBuilder(builder), Saved(builder.saveInsertionPoint()) {}
    ~InsertionGuard() { TheBuilder.restoreInsertionPoint(Saved); }
    InsertionGuard(const InsertionGuard &) = delete;
    InsertionGuard &operator=(const InsertionGuard &) = delete;

  private:
    OpBuilder &TheBuilder;
    InsertPoint Saved;
  };

  explicit OpBuilder(VORNContext *context) : Builder(context) {}
  // Inserts at the end of `block`.
  explicit OpBuilder(Block *block);
  static OpBuilder atBlockBegin(Block *block);
  static OpBuilder atBlockEnd(Block *block);

  void clearInsertionPoint() { Point = InsertPoint(); }
  void setInsertionPoint(Operation *op) { Point = InsertPoint(op->getBlock(), op); }
  void setInsertionPointAfter(Operation *op) {
    Point = InsertPoint(op->getBlock(), op->getNextNode());
  }
  void setInsertionPointToStart(Block *block) {
    Point = InsertPoint(block, block->empty() ? nullptr : &block->front());
  }
  void setInsertionPointToEnd(Block *block) { Point = InsertPoint(block, nullptr); }
  InsertPoint saveInsertionPoint() const { return Point; }
  void restoreInsertionPoint(InsertPoint point) { Point = point; }
  Block *getInsertionBlock() const { return Point.getBlock(); }

  // Inserts `op` at the insertion point (when set) and returns it.
  Operation *insert(Operation *op);
  // Creates an operation from the state at the insertion point; never null.
  Operation *create(const OperationState &state);
  // Creates an operation of class OpTy through OpTy::build(builder, state, args...); the null
  // handle when the created operation is not of class OpTy (the operation stays created).
  template <typename OpTy, typename... Args> OpTy create(Location location, Args &&...args) {
    OperationState state(location, OpTy::getOperationName());
    OpTy::build(*this, state, std::forward<Args>(args)...);
    Operation *op = create(state);
    return oskel::dyn_cast<OpTy>(op);
  }
  // Creates a block at the end of `parent` with arguments of the given types and locations, and
  // moves the insertion point to its end.
  Block *createBlock(Region *parent, TypeRange argTypes = {}, oskel::ArrayRef<Location> locs = {});
  // Clones `op` (remapping through `mapper`) at the insertion point.
  Operation *clone(Operation &op, IRMapping &mapper);
  Operation *clone(Operation &op);

private:
  InsertPoint Point;
};

// An OpBuilder whose creates use its own location. A null location is a fatal error.
class OSKEL_EXPORT ImplicitLocOpBuilder : public OpBuilder {
public:
  ImplicitLocOpBuilder(Location loc, VORNContext *context);
  ImplicitLocOpBuilder(Location loc, const OpBuilder &builder);
  ImplicitLocOpBuilder(Location loc, Block *block);

  Location getLoc() const { return Loc; }
  void setLoc(Location loc);

  using OpBuilder::create;
  template <typename OpTy, typename... Args> OpTy create(Args &&...args) {
    return OpBuilder::create<OpTy>(Loc, std::forward<Args>(args)...);
  }

private:
  Location Loc;
};

} // namespace vorn

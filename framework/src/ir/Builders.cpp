// Builders: getters of the framework's types and attributes, insertion and creation.
#include <vorn/Builders.h>
#include <vorn/Dialect.h>
#include <vorn/Location.h>
#include <vorn/Region.h>

namespace vorn {

// Gives short ways to obtain uniqued types and attributes in one context, and to create operations
// at a chosen place. Builder's getters forward to the static get functions, so checks and uniquing
// happen there. OpBuilder adds an insertion point through which created and cloned operations
// pass, and ImplicitLocOpBuilder adds a location that is checked to be non-null whenever it is
// set.
IntegerType Builder::getIntegerType(unsigned width, bool isSigned) {
  return IntegerType::get(Context, width, isSigned ? IntegerType::Signed : IntegerType::Unsigned);
}
IntegerType Builder::getIntegerType(unsigned width) { return IntegerType::get(Context, width); }
IndexType Builder::getIndexType() { return IndexType::get(Context); }
NoneType Builder::getNoneType() { return NoneType::get(Context); }
// Expanded for the entries of FloatTypes.def; getF32Type and getF64Type, used further down, come
// from here.
#define VORN_FLOAT_TYPE(Class, Keyword, Accessor)                                                  \
  Class Builder::get##Class() { return Class::get(Context); }
#include <vorn/FloatTypes.def>
// The ranges are copied into arrays because FunctionType::get takes contiguous lists.
FunctionType Builder::getFunctionType(TypeRange inputs, TypeRange results) {
  oskel::SmallVector<Type, 4> in(inputs.begin(), inputs.end());
  oskel::SmallVector<Type, 4> out(results.begin(), results.end());
  return FunctionType::get(Context, in, out);
}

StringAttr Builder::getStringAttr(oskel::StringRef text) { return StringAttr::get(Context, text); }
// The value is fitted to the type's width: -1 as an 8-bit integer is stored as 0xFF.
IntegerAttr Builder::getIntegerAttr(Type type, std::int64_t value) {
  return IntegerAttr::get(type, value);
}
IntegerAttr Builder::getIntegerAttr(Type type, const oskel::APInt &value) {
  return IntegerAttr::get(type, value);
}
IntegerAttr Builder::getI32IntegerAttr(std::int32_t value) {
  return IntegerAttr::get(getI32Type(), value);
}
IntegerAttr Builder::getI64IntegerAttr(std::int64_t value) {
  return IntegerAttr::get(getI64Type(), value);
}
IntegerAttr Builder::getIndexAttr(std::int64_t value) {
  return IntegerAttr::get(getIndexType(), value);
}
BoolAttr Builder::getBoolAttr(bool value) { return BoolAttr::get(Context, value); }
FloatAttr Builder::getFloatAttr(Type type, double value) { return FloatAttr::get(type, value); }
FloatAttr Builder::getFloatAttr(Type type, const oskel::APFloat &value) {
  return FloatAttr::get(type, value);
}
// An APFloat made from a float already has the single-precision format, which FloatAttr::get
// requires to match the type exactly.
FloatAttr Builder::getF32FloatAttr(float value) {
  return FloatAttr::get(getF32Type(), oskel::APFloat(value));
}
FloatAttr Builder::getF64FloatAttr(double value) {
  return FloatAttr::get(getF64Type(), oskel::APFloat(value));
}
UnitAttr Builder::getUnitAttr() { return UnitAttr::get(Context); }
ArrayAttr Builder::getArrayAttr(oskel::ArrayRef<Attribute> values) {
  return ArrayAttr::get(Context, values);
}
TypeAttr Builder::getTypeAttr(Type type) { return TypeAttr::get(type); }
DictionaryAttr Builder::getDictionaryAttr(oskel::ArrayRef<NamedAttribute> values) {
  return DictionaryAttr::get(Context, values);
}
NamedAttribute Builder::getNamedAttr(oskel::StringRef name, Attribute value) {
  return NamedAttribute(getStringAttr(name), value);
}
// Returns null for a null type and for types that have no zero here. Shaped types recurse into
// their element type.
Attribute Builder::getZeroAttr(Type type) {
  if (auto floating = oskel::dyn_cast_or_null<FloatType>(type))
    return FloatAttr::get(type, oskel::APFloat::getZero(floating.getFloatSemantics()));
  if (type && type.isIntOrIndex())
    return IntegerAttr::get(type, std::int64_t(0));
  if (auto shaped = oskel::dyn_cast_or_null<ShapedType>(type)) {
    Attribute element = getZeroAttr(shaped.getElementType());
    if (!element)
      return Attribute();
    // One element stands for all, so the result is a splat whatever the shape's size. A shape that
    // is not static gives null.
    return DenseElementsAttr::get(shaped, oskel::ArrayRef<Attribute>(element));
  }
  return Attribute();
}
Location Builder::getUnknownLoc() { return UnknownLoc::get(Context); }
Location Builder::getFileLineColLoc(oskel::StringRef file, unsigned line, unsigned column) {
  return FileLineColLoc::get(Context, file, line, column);
}

// The base starts with a null context, which is filled in once the operation around the block is
// known.
OpBuilder::OpBuilder(Block *block) : Builder(nullptr) {
  // A block outside any operation has no context to build in.
  Region *parent = block->getParent();
  Operation *owner = parent ? parent->getParentOp() : nullptr;
  if (!owner)
    oskel::report_fatal_error("an OpBuilder made from a block needs a block inside an operation");
  Context = owner->getContext();
  setInsertionPointToEnd(block);
}
OpBuilder OpBuilder::atBlockBegin(Block *block) {
  OpBuilder builder(block);
  builder.setInsertionPointToStart(block);
  return builder;
}
OpBuilder OpBuilder::atBlockEnd(Block *block) { return OpBuilder(block); }

// Without an insertion point the operation is returned unattached and the caller must place or
// destroy it. Inserting before a fixed point keeps call order: A, then B, end up as A, B.
Operation *OpBuilder::insert(Operation *op) {
  if (Point.isSet())
    Point.getBlock()->insertBefore(Point.getPoint(), op);
  return op;
}
Operation *OpBuilder::create(const OperationState &state) {
  return insert(Operation::create(state));
}
// Appends the block to the region and moves the insertion point into it. `locs` may be shorter
// than `argTypes`; the arguments left over get an unknown location.
Block *OpBuilder::createBlock(Region *parent, TypeRange argTypes, oskel::ArrayRef<Location> locs) {
  Block &block = parent->emplaceBlock();
  for (std::size_t i = 0; i < argTypes.size(); ++i)
    block.addArgument(argTypes[i], i < locs.size() ? locs[i] : getUnknownLoc());
  setInsertionPointToEnd(&block);
  return &block;
}
Operation *OpBuilder::clone(Operation &op, IRMapping &mapper) { return insert(op.clone(mapper)); }
Operation *OpBuilder::clone(Operation &op) {
  IRMapping mapper;
  return clone(op, mapper);
}

namespace {
// The constructors and setLoc all pass through here, so Loc is never null.
Location checkedLoc(Location loc) {
  // Every operation this builder makes takes this location.
  if (!loc)
    oskel::report_fatal_error("implicit-location builder given a null location");
  return loc;
}
} // namespace

ImplicitLocOpBuilder::ImplicitLocOpBuilder(Location loc, VORNContext *context)
    : OpBuilder(context), Loc(checkedLoc(loc)) {}
ImplicitLocOpBuilder::ImplicitLocOpBuilder(Location loc, const OpBuilder &builder)
    : OpBuilder(builder), Loc(checkedLoc(loc)) {}
ImplicitLocOpBuilder::ImplicitLocOpBuilder(Location loc, Block *block)
    : OpBuilder(block), Loc(checkedLoc(loc)) {}
void ImplicitLocOpBuilder::setLoc(Location loc) { Loc = checkedLoc(loc); }

} // namespace vorn

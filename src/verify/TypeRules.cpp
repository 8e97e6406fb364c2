// The element-type predicates behind the math type constraints, and the i1-of-the-same-shape
// result type of the classification tests.
#include <math_dialect/MathTypeRules.h>

namespace vorn::math {
namespace {

// The type itself passes, or it has value semantics and its elements pass. A value-semantics type
// that is not shaped has no element type to test, so it fails (checked cast, never a blind one).
template <typename Pred> bool passesItselfOrByElement(Type type, Pred pred) {
  if (!type)
    return false;
  if (pred(type))
    return true;
  if (!type.hasTrait<ValueSemantics>())
    return false;
  auto shaped = oskel::dyn_cast<ShapedType>(type);
  if (!shaped)
    return false;
  Type element = shaped.getElementType();
  return element && pred(element);
}

} // namespace

bool isFloatLike(Type type) {
  return passesItselfOrByElement(type, [](Type t) { return oskel::isa<FloatType>(t); });
}

bool isSignlessIntLike(Type type) {
  return passesItselfOrByElement(type, [](Type t) { return t.isSignlessIntOrIndex(); });
}

bool isBoolLike(Type type) {
  return passesItselfOrByElement(type, [](Type t) { return t.isSignlessInteger(1); });
}

Type i1TypeOfSameShape(Type type) {
  // A null type has no context to make i1 in.
  if (!type)
    return Type();
  Type i1 = IntegerType::get(type.getContext(), 1, IntegerType::Signless);
  // The unranked tensor is tested first, so it stays unranked whether or not the framework also
  // counts it among the shaped types.
  if (oskel::isa<UnrankedTensorType>(type))
    return UnrankedTensorType::get(i1);
  if (auto shaped = oskel::dyn_cast<ShapedType>(type))
    return shaped.cloneWith(std::nullopt, i1);
  return i1;
}

} // namespace vorn::math

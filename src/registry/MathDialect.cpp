// Construction of the math dialect: the arith dialect it depends on, the 46 operations in
// registration order, the inliner interface and the promised lowering interface.
#include "math_dialect/MathOps.h"

#include <vorn/Context.h>
#include <vorn/arith/ArithDialect.h>

#include <atomic>
#include <memory>

VORN_DEFINE_EXPLICIT_TYPE_ID(vorn::math::MathDialect)

namespace vorn::math {

namespace {
std::atomic<int> liveInliners{0};

// The lowering interface is supplied by another library; only its identity is needed here.
TypeID loweringInterfaceID() {
  static const TypeID id = vorn::detail::FallbackTypeIDResolver::registerImplicitTypeID(
      "vorn::ConvertToOSKELPatternInterface");
  return id;
}

// Every math operation may be inlined into any region; calls and whole regions keep the
// framework's answers.
class MathInlinerInterface : public DialectInlinerInterface {
public:
  explicit MathInlinerInterface(Dialect *dialect) : DialectInlinerInterface(dialect) {
    ++liveInliners;
  }
  ~MathInlinerInterface() override { --liveInliners; }
  using DialectInlinerInterface::isLegalToInline;
  bool isLegalToInline(Operation *, Region *, bool, IRMapping &) const final { return true; }
};
} // namespace

int detail::getLiveInlinerInterfaceCount() { return liveInliners.load(); }

MathDialect::MathDialect(VORNContext *context)
    : Dialect(getDialectNamespace(), context, TypeID::get<MathDialect>()) {
  VORNContext *own = getContext();
  // While "arith" is being constructed it is on its way; asking for it again would recurse.
  if (!own->isDialectLoading(arith::ArithDialect::getDialectNamespace()))
    own->getOrLoadDialect(arith::ArithDialect::getDialectNamespace(),
                          TypeID::get<arith::ArithDialect>(),
                          [own] { return std::unique_ptr<Dialect>(new arith::ArithDialect(own)); });
  NoFastMathFlags = arith::FastMathFlagsAttr::get(own, arith::FastMathFlags::none);
  initialize();
}

MathDialect::~MathDialect() = default;

void MathDialect::initialize() {
#define MATH_OP(Class, Mnemonic, Family) addOperations<Class>();
#include <math_dialect/ops.def>

  std::unique_ptr<DialectInterface> inliner(new MathInlinerInterface(this));
  addInterface(std::move(inliner));
  // A declined interface is still ours to destroy; the unique_ptr does it on scope exit.

  declarePromisedInterface(loweringInterfaceID());
}

} // namespace vorn::math

// isa, cast, dyn_cast and the null-tolerant forms, over pointer hierarchies and value handles.
#include <oskel/Casting.h>

#include <gtest/gtest.h>

namespace {

// Runs the cast templates over a class hierarchy told apart by a stored tag, and over small values
// that wrap a storage pointer. Constructors fix the tag, and a static classof on each target type
// reads it back; isa, cast and dyn_cast follow that answer. The plain forms need a non-null input,
// while the null-tolerant forms accept null and report it as no match. The death test at the end
// checks the assertions behind the plain forms.
struct Shape {
  enum class Kind { Circle, Square, Rectangle };
  Kind TheKind;
  explicit Shape(Kind kind) : TheKind(kind) {}
};
struct Circle : Shape {
  Circle() : Shape(Kind::Circle) {}
  static bool classof(const Shape *s) { return s->TheKind == Kind::Circle; }
};
// A subclass range: a square is a rectangle.
struct Rectangle : Shape {
  // The parameter lets a subclass pass its own tag up; without it, a Square would be stored as a
  // Rectangle.
  explicit Rectangle(Kind kind = Kind::Rectangle) : Shape(kind) {}
  // Every tag of the subtree has to be listed: a further subclass with its own tag would fail
  // isa<Rectangle> until it is added here.
  static bool classof(const Shape *s) {
    return s->TheKind == Kind::Rectangle || s->TheKind == Kind::Square;
  }
};
struct Square : Rectangle {
  Square() : Rectangle(Kind::Square) {}
  static bool classof(const Shape *s) { return s->TheKind == Kind::Square; }
};

TEST(Casting, PointerHierarchy) {
  Square square;
  Circle circle;
  Shape *s = &square;
  EXPECT_TRUE(oskel::isa<Square>(s));
  EXPECT_TRUE(oskel::isa<Rectangle>(s));
  EXPECT_FALSE(oskel::isa<Circle>(s));
  // With several targets one match is enough: Circle fails, Square holds. The extra parentheses
  // keep the macro from splitting its argument at the comma.
  EXPECT_TRUE((oskel::isa<Circle, Square>(s)));
  EXPECT_FALSE((oskel::isa<Circle>(static_cast<Shape *>(&square))));
  EXPECT_EQ(oskel::dyn_cast<Square>(s), &square);
  EXPECT_EQ(oskel::dyn_cast<Circle>(s), nullptr);
  EXPECT_EQ(oskel::cast<Rectangle>(s), static_cast<Rectangle *>(&square));
  // An upcast needs no classof and always holds.
  EXPECT_TRUE(oskel::isa<Shape>(&circle));
}

TEST(Casting, ConstnessIsKept) {
  const Square square;
  const Shape *s = &square;
  const Square *back = oskel::cast<Square>(s);
  EXPECT_EQ(back, &square);
  // The result type is checked at compile time, since a dropped const would not show in the
  // pointer's value.
  static_assert(std::is_same_v<decltype(oskel::dyn_cast<Square>(s)), const Square *>);
}

TEST(Casting, NullTolerantForms) {
  Shape *none = nullptr;
  Circle circle;
  Shape *some = &circle;
  // Null has to be answered before classof runs, because classof reads the tag through the
  // pointer.
  EXPECT_FALSE(oskel::isa_and_nonnull<Circle>(none));
  EXPECT_TRUE(oskel::isa_and_nonnull<Circle>(some));
  EXPECT_EQ(oskel::dyn_cast_or_null<Circle>(none), nullptr);
  // A non-null object of another kind also gives null, so the result alone does not tell a
  // mismatch from a null input.
  EXPECT_EQ(oskel::dyn_cast_or_null<Square>(some), nullptr);
  EXPECT_EQ(oskel::dyn_cast_or_null<Circle>(some), &circle);
  EXPECT_EQ(oskel::cast_or_null<Circle>(none), nullptr);
}

// A handle: a value wrapping a pointer to uniqued storage, tested through classof on the base.
struct Storage {
  int Kind;
};
class Handle {
public:
  Handle() = default;
  Handle(const Storage *impl) : Impl(impl) {}
  explicit operator bool() const { return Impl != nullptr; }
  const Storage *getImpl() const { return Impl; }
  // Reads through the pointer, so the handle must not be empty; test it with operator bool first.
  int kind() const { return Impl->Kind; }

private:
  const Storage *Impl = nullptr;
};
class EvenHandle : public Handle {
public:
  using Handle::Handle;
  // Takes the base handle by value and calls kind(), so it must not be reached with an empty
  // handle.
  static bool classof(Handle h) { return h.kind() % 2 == 0; }
};
// A wrapper unrelated by inheritance, built straight from the handle it wraps.
class OpLike {
public:
  OpLike() = default;
  explicit OpLike(const Storage *s) : S(s) {}
  // Takes the raw storage pointer, as there is no base class to go through; only kind 4 is
  // accepted.
  static bool classof(const Storage *s) { return s->Kind == 4; }
  explicit operator bool() const { return S != nullptr; }
  const Storage *S = nullptr;
};

TEST(Casting, ValueHandles) {
  Storage two{2}, three{3};
  Handle even(&two), odd(&three), null;
  EXPECT_TRUE(oskel::isa<EvenHandle>(even));
  EXPECT_FALSE(oskel::isa<EvenHandle>(odd));
  EvenHandle e = oskel::cast<EvenHandle>(even);
  EXPECT_EQ(e.getImpl(), &two);
  // A failed cast between values cannot return a null pointer; it returns a handle that tests
  // false.
  EXPECT_FALSE(oskel::dyn_cast<EvenHandle>(odd));
  EXPECT_TRUE(oskel::dyn_cast<EvenHandle>(even));
  EXPECT_FALSE(oskel::isa_and_nonnull<EvenHandle>(null));
  EXPECT_FALSE(oskel::dyn_cast_or_null<EvenHandle>(null));
  // Handle has no classof, so this compiles only because the upcast is settled from the types.
  EXPECT_TRUE(oskel::isa<Handle>(e));
}

TEST(Casting, WrapperFromPointer) {
  Storage four{4}, five{5};
  const Storage *p = &four;
  const Storage *q = &five;
  EXPECT_TRUE(oskel::isa<OpLike>(p));
  EXPECT_EQ(oskel::cast<OpLike>(p).S, &four);
  EXPECT_FALSE(oskel::dyn_cast<OpLike>(q));
  const Storage *none = nullptr;
  EXPECT_FALSE(oskel::dyn_cast_or_null<OpLike>(none));
}

} // namespace

namespace {

// Assertions stay on in every build mode, so a wrong cast stops at the cast itself.
TEST(CastingDeathTest, CastToTheWrongTypeIsCaught) {
#ifdef NDEBUG
  // The skip returns from the test body, so the death checks below are not run in a build without
  // assertions.
  GTEST_SKIP() << "the cast checks are assertions, compiled out in this build";
#endif
  Circle circle;
  Shape *s = &circle;
  EXPECT_DEATH((void)oskel::cast<Square>(s), "cast<> to an incompatible type");
  Shape *none = nullptr;
  EXPECT_DEATH((void)oskel::isa<Circle>(none), "isa<> used on a null value");
}

} // namespace

// Builtin types and attributes: shaped-type queries, float formats, dense elements, dictionaries,
// named attribute lists, the attribute interfaces and the printed forms.
#include <vorn/IR.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace vorn;

namespace {

// Prints through the value's own print method. T is deduced from the argument, so callers wrap a
// concrete type or attribute in Type or Attribute to get the general printed form.
template <typename T> std::string text(T value) {
  std::string out;
  oskel::raw_string_ostream os(out);
  value.print(os);
  return out;
}

class BuiltinsTest : public ::testing::Test {
protected:
  // The context stands before the builder because the builder's initializer takes its address, and
  // it is destroyed after the builder for the same reason.
  VORNContext context;
  Builder b{&context};
};

TEST_F(BuiltinsTest, ShapedQueriesAreSafeOnEveryShapedKind) {
  Type f32 = b.getF32Type();
  int64_t dyn[] = {ShapedType::kDynamic, 4};
  int64_t fixed[] = {2, 3};
  struct Row {
    ShapedType type;
    bool ranked;
    int64_t elements;
    bool valueSemantics;
  };
  // The element count is the product of the dimensions: 2 * 3 = 6, and 1 for the empty shape of a
  // rank-0 vector. One dynamic dimension, or no rank at all, makes the count itself kDynamic. The
  // buffer is the one row without value semantics.
  const Row rows[] = {
      {VectorType::get(fixed, f32), true, 6, true},
      {VectorType::get({}, f32), true, 1, true},
      {RankedTensorType::get(dyn, f32), true, ShapedType::kDynamic, true},
      {UnrankedTensorType::get(f32), false, ShapedType::kDynamic, true},
      {BufferType::get(fixed, f32), true, 6, false},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(text(Type(row.type)));
    EXPECT_EQ(row.type.getElementType(), f32);
    EXPECT_EQ(row.type.hasRank(), row.ranked);
    EXPECT_EQ(row.type.getNumElements(), row.elements);
    EXPECT_EQ(row.type.hasTrait<ValueSemantics>(), row.valueSemantics);
    // Replacing the element type keeps the kind and the shape.
    ShapedType i1 = row.type.clone(b.getI1Type());
    EXPECT_EQ(i1.getTypeID(), row.type.getTypeID());
    // This also runs for the unranked tensor, so asking for its shape has to work although it has
    // no rank.
    EXPECT_EQ(i1.getShape(), row.type.getShape());
    EXPECT_EQ(i1.getElementType(), b.getI1Type());
  }
  EXPECT_FALSE(oskel::isa<ShapedType>(f32));
  EXPECT_FALSE(Type(f32).hasTrait<ValueSemantics>());
  // An unranked tensor given a shape becomes ranked.
  ShapedType ranked =
      ShapedType(UnrankedTensorType::get(f32)).cloneWith(oskel::ArrayRef<int64_t>(fixed), f32);
  EXPECT_TRUE(oskel::isa<RankedTensorType>(ranked));
}

TEST_F(BuiltinsTest, EveryFloatTypeGivesItsFormat) {
  struct Row {
    Type type;
    // A reference, because the test below compares addresses: a format is identified by its one
    // semantics object, not by equal fields.
    const oskel::fltSemantics &sem;
    unsigned width;
  };
  const Row rows[] = {
      {b.getF16Type(), oskel::APFloat::IEEEhalf(), 16},
      {b.getBF16Type(), oskel::APFloat::BFloat(), 16},
      {b.getFloatTF32Type(), oskel::APFloat::FloatTF32(), 19},
      {b.getF32Type(), oskel::APFloat::IEEEsingle(), 32},
      {b.getF64Type(), oskel::APFloat::IEEEdouble(), 64},
      {b.getF80Type(), oskel::APFloat::x87DoubleExtended(), 80},
      {b.getF128Type(), oskel::APFloat::IEEEquad(), 128},
      {b.getFloat8E5M2Type(), oskel::APFloat::Float8E5M2(), 8},
      {b.getFloat8E4M3FNType(), oskel::APFloat::Float8E4M3FN(), 8},
      {b.getFloat8E5M2FNUZType(), oskel::APFloat::Float8E5M2FNUZ(), 8},
      {b.getFloat8E4M3FNUZType(), oskel::APFloat::Float8E4M3FNUZ(), 8},
      {b.getFloat6E2M3FNType(), oskel::APFloat::Float6E2M3FN(), 6},
      {b.getFloat6E3M2FNType(), oskel::APFloat::Float6E3M2FN(), 6},
      {b.getFloat4E2M1FNType(), oskel::APFloat::Float4E2M1FN(), 4},
  };
  for (const Row &row : rows) {
    auto floating = oskel::dyn_cast<FloatType>(row.type);
    ASSERT_TRUE(floating) << text(row.type);
    EXPECT_EQ(&floating.getFloatSemantics(), &row.sem) << text(row.type);
    EXPECT_EQ(row.type.getIntOrFloatBitWidth(), row.width) << text(row.type);
  }
  // Integers and index have a width or act as numbers as well, but they must not pass for float
  // types.
  EXPECT_FALSE(oskel::isa<FloatType>(b.getI32Type()));
  EXPECT_FALSE(oskel::isa<FloatType>(b.getIndexType()));
}

TEST_F(BuiltinsTest, DenseSplatKeepsOneValueAndIteratesTheCount) {
  int64_t shape[] = {2, 3};
  auto type = RankedTensorType::get(shape, b.getF32Type());
  oskel::APFloat value(2.5f);
  // An ArrayRef built from a single value has length one, which get() accepts as a splat for the
  // six elements of the 2x3 shape.
  DenseElementsAttr splat = DenseElementsAttr::get(type, oskel::ArrayRef<oskel::APFloat>(value));
  ASSERT_TRUE(splat);
  EXPECT_TRUE(splat.isSplat());
  EXPECT_TRUE(oskel::isa<SplatElementsAttr>(Attribute(splat)));
  EXPECT_TRUE(splat.getSplatValue<oskel::APFloat>().bitwiseIsEqual(value));
  // Six equal values are the same splat.
  std::vector<oskel::APFloat> six(6, value);
  EXPECT_EQ(DenseElementsAttr::get(type, oskel::ArrayRef<oskel::APFloat>(six.data(), six.size())),
            splat);
  // From here on the constant is used through the ElementsAttr interface, which must present the
  // single stored value as six.
  ElementsAttr elements = splat;
  EXPECT_EQ(elements.getNumElements(), 6);
  // The begin call can fail, when the elements cannot be read as the requested C++ type, so its
  // result is checked before the iterator is taken out of it.
  auto it = elements.try_value_begin<oskel::APFloat>();
  ASSERT_TRUE(oskel::succeeded(it));
  int count = 0;
  for (auto i = *it, e = elements.value_end<oskel::APFloat>(); i != e; ++i, ++count)
    EXPECT_TRUE((*i).bitwiseIsEqual(value));
  EXPECT_EQ(count, 6);
  // A float constant gives no integer values.
  EXPECT_TRUE(oskel::failed(elements.try_value_begin<oskel::APInt>()));
}

TEST_F(BuiltinsTest, DensePackedValuesComeBackInIndexOrder) {
  struct Row {
    Type element;
    unsigned width;
  };
  // The widths cover the packing cases: less than a byte (1 and 3), a whole byte, a full word
  // (64), one bit over a word (65) and two words (128).
  const Row rows[] = {{b.getI1Type(), 1},       {b.getI8Type(), 8},
                      {b.getIntegerType(3), 3}, {b.getIntegerType(65), 65},
                      {b.getIndexType(), 64},   {b.getIntegerType(128), 128}};
  for (const Row &row : rows) {
    int64_t shape[] = {5};
    auto type = VectorType::get(shape, row.element);
    // The values are 1, 4, 7, 10 and 13, cut to the element width: 1, 0, 1, 0, 1 in i1 and 1, 4,
    // 7, 2, 5 in three bits. Neighbours differ at every width, so the constant is no splat and an
    // index that is off by one shows.
    std::vector<oskel::APInt> values;
    for (int i = 0; i < 5; ++i)
      values.push_back(oskel::APInt(row.width, uint64_t(i * 3 + 1), false));
    auto attr = DenseElementsAttr::get(type, oskel::ArrayRef<oskel::APInt>(values.data(), 5));
    ASSERT_TRUE(attr) << text(row.element);
    EXPECT_FALSE(attr.isSplat());
    std::vector<oskel::APInt> back = attr.getValues<oskel::APInt>();
    ASSERT_EQ(back.size(), 5u);
    for (int i = 0; i < 5; ++i)
      EXPECT_TRUE(back[i] == values[i]) << text(row.element) << " element " << i;
  }
}

TEST_F(BuiltinsTest, DenseFloatsOfEveryWidthRoundTripBitExactly) {
  Type types[] = {b.getF16Type(), b.getF80Type(), b.getF128Type(), b.getFloat4E2M1FNType(),
                  b.getFloat6E3M2FNType()};
  for (Type element : types) {
    auto floating = oskel::cast<FloatType>(element);
    const oskel::fltSemantics &sem = floating.getFloatSemantics();
    // Negative zero, the largest value and the negative smallest one put the sign, the high bits
    // and the lowest bit to the test. The formats above all have a -0, and bitwiseIsEqual tells it
    // from +0.
    std::vector<oskel::APFloat> values = {oskel::APFloat::getZero(sem, true),
                                          oskel::APFloat::getLargest(sem),
                                          oskel::APFloat::getSmallest(sem, true)};
    int64_t shape[] = {3};
    auto attr = DenseElementsAttr::get(RankedTensorType::get(shape, element),
                                       oskel::ArrayRef<oskel::APFloat>(values.data(), 3));
    ASSERT_TRUE(attr) << text(element);
    std::vector<oskel::APFloat> back = attr.getValues<oskel::APFloat>();
    ASSERT_EQ(back.size(), 3u);
    for (int i = 0; i < 3; ++i)
      EXPECT_TRUE(back[i].bitwiseIsEqual(values[i])) << text(element) << " element " << i;
  }
}

TEST_F(BuiltinsTest, DenseRejectsWrongCountsFormatsAndShapes) {
  int64_t shape[] = {3};
  auto f32Vector = VectorType::get(shape, b.getF32Type());
  // Two values for three elements are neither a splat nor a full list, so get() gives a null
  // attribute.
  std::vector<oskel::APFloat> two(2, oskel::APFloat(1.0f));
  EXPECT_FALSE(DenseElementsAttr::get(f32Vector, oskel::ArrayRef<oskel::APFloat>(two.data(), 2)));
  // A count of one would be a valid splat, so what is refused here is the double format in an f32
  // vector. The integer below fails on its kind in the same way.
  oskel::APFloat f64(1.0);
  EXPECT_FALSE(DenseElementsAttr::get(f32Vector, oskel::ArrayRef<oskel::APFloat>(f64)));
  oskel::APInt i32(32, 1);
  EXPECT_FALSE(DenseElementsAttr::get(f32Vector, oskel::ArrayRef<oskel::APInt>(i32)));
  // Without a static shape there is no number of elements to fill, so even a single value is
  // refused, for a dynamic dimension and for a missing rank alike.
  int64_t dyn[] = {ShapedType::kDynamic};
  EXPECT_FALSE(DenseElementsAttr::get(RankedTensorType::get(dyn, b.getF32Type()),
                                      oskel::ArrayRef<oskel::APFloat>(oskel::APFloat(1.0f))));
  EXPECT_FALSE(DenseElementsAttr::get(ShapedType(UnrankedTensorType::get(b.getF32Type())),
                                      oskel::ArrayRef<oskel::APFloat>(oskel::APFloat(1.0f))));
}

TEST_F(BuiltinsTest, DictionarySortsByNameAndFindsEntries) {
  NamedAttribute entries[] = {b.getNamedAttr("zeta", b.getUnitAttr()),
                              b.getNamedAttr("alpha", b.getI32IntegerAttr(1)),
                              b.getNamedAttr("mid", b.getStringAttr("m"))};
  DictionaryAttr dict = b.getDictionaryAttr(entries);
  ASSERT_EQ(dict.size(), 3u);
  EXPECT_EQ(dict.getValue()[0].getNameText(), "alpha");
  EXPECT_EQ(dict.getValue()[2].getNameText(), "zeta");
  EXPECT_EQ(dict.get("mid"), Attribute(b.getStringAttr("m")));
  EXPECT_FALSE(dict.get("absent"));
  // A prefix of the existing name "mid" must not match, so the lookup has to compare whole names.
  EXPECT_FALSE(dict.get("mi"));
  // The same entries in another order are the same dictionary.
  NamedAttribute reordered[] = {entries[2], entries[0], entries[1]};
  EXPECT_EQ(b.getDictionaryAttr(reordered), dict);
  // A repeated name is kept once.
  NamedAttribute twice[] = {b.getNamedAttr("a", b.getI32IntegerAttr(1)),
                            b.getNamedAttr("a", b.getI32IntegerAttr(2))};
  EXPECT_EQ(b.getDictionaryAttr(twice).size(), 1u);
}

TEST_F(BuiltinsTest, NamedAttrListInvalidatesItsDictionaryOnEveryChange) {
  NamedAttrList list;
  // The list starts with "b" so that the later "a" arrives out of name order.
  list.append("b", b.getI32IntegerAttr(2));
  DictionaryAttr first = list.getDictionary(&context);
  EXPECT_TRUE(list.hasCachedDictionary());
  // Asking again without a change must give the same dictionary.
  EXPECT_EQ(list.getDictionary(&context), first);
  list.append("a", b.getI32IntegerAttr(1));
  EXPECT_FALSE(list.hasCachedDictionary());
  DictionaryAttr second = list.getDictionary(&context);
  EXPECT_NE(second, first);
  EXPECT_EQ(second.size(), 2u);
  EXPECT_EQ(list.get("a"), Attribute(b.getI32IntegerAttr(1)));
  // Setting an existing name replaces its value, and this counts as a change just as appending
  // does.
  list.set("a", b.getI32IntegerAttr(5));
  EXPECT_FALSE(list.hasCachedDictionary());
  EXPECT_EQ(list.get("a"), Attribute(b.getI32IntegerAttr(5)));
  // erase hands back the value it removed, here the 5 set above and not the 1 appended first.
  EXPECT_EQ(list.erase("a"), Attribute(b.getI32IntegerAttr(5)));
  EXPECT_FALSE(list.get("a"));
  // With "a" gone the list holds b = 2 alone, as at the start. The rebuilt dictionary equals the
  // first one because equality goes by content.
  EXPECT_EQ(list.getDictionary(&context), first);
}

TEST_F(BuiltinsTest, TypedAndBoolAttributes) {
  Attribute i = b.getI32IntegerAttr(-7);
  ASSERT_TRUE(oskel::isa<TypedAttr>(i));
  EXPECT_EQ(oskel::cast<TypedAttr>(i).getType(), b.getI32Type());
  EXPECT_EQ(oskel::cast<IntegerAttr>(i).getInt(), -7);
  // An integer attribute carries a type and a string does not, so only the former answers to
  // TypedAttr.
  EXPECT_FALSE(oskel::isa<TypedAttr>(Attribute(b.getStringAttr("s"))));
  Attribute t = b.getBoolAttr(true);
  EXPECT_TRUE(oskel::isa<BoolAttr>(t));
  EXPECT_TRUE(oskel::cast<BoolAttr>(t).getValue());
  // BoolAttr is not a view of any integer: the i32 value is refused by its type.
  EXPECT_FALSE(oskel::isa<BoolAttr>(i));
  // A value wider than its type is truncated.
  EXPECT_EQ(IntegerAttr::get(b.getI8Type(), int64_t(0x1ff)).getInt(), -1);
}

TEST_F(BuiltinsTest, PrintedForms) {
  int64_t shape[] = {ShapedType::kDynamic, 4};
  int64_t two[] = {2};
  struct Row {
    std::string printed;
    const char *expected;
  };
  // The -2 is passed as a 64-bit pattern and flagged as signed, so that it stands for the 32-bit
  // value -2, which the dense form prints with its sign.
  std::vector<oskel::APInt> ints = {oskel::APInt(32, 1), oskel::APInt(32, uint64_t(-2), true)};
  // Forms that are easy to break: a signless integer prints as i7 while signed and unsigned ones
  // add a letter, "?" is a dynamic dimension and "*" a missing rank, a rank-0 vector shows just
  // its element type, booleans carry no type suffix, and a quote inside a string is escaped.
  const Row rows[] = {
      {text(Type(b.getIntegerType(7))), "i7"},
      {text(Type(b.getIntegerType(8, true))), "si8"},
      {text(Type(b.getIntegerType(8, false))), "ui8"},
      {text(Type(b.getIndexType())), "index"},
      {text(Type(b.getBF16Type())), "bf16"},
      {text(Type(b.getFloat8E4M3FNType())), "f8E4M3FN"},
      {text(Type(RankedTensorType::get(shape, b.getF32Type()))), "tensor<?x4xf32>"},
      {text(Type(UnrankedTensorType::get(b.getF16Type()))), "tensor<*xf16>"},
      {text(Type(VectorType::get({}, b.getF32Type()))), "vector<f32>"},
      {text(Type(BufferType::get(two, b.getF32Type()))), "buffer<2xf32>"},
      {text(Type(
           b.getFunctionType(TypeRange(oskel::ArrayRef<Type>({b.getI32Type()})), TypeRange()))),
       "(i32) -> ()"},
      {text(Attribute(b.getI32IntegerAttr(-3))), "-3 : i32"},
      {text(Attribute(b.getBoolAttr(false))), "false"},
      {text(Attribute(b.getF32FloatAttr(1.5f))), "1.5 : f32"},
      {text(Attribute(b.getStringAttr("a\"b"))), "\"a\\\"b\""},
      {text(Attribute(b.getUnitAttr())), "unit"},
      {text(Attribute(DenseElementsAttr::get(VectorType::get(two, b.getI32Type()),
                                             oskel::ArrayRef<oskel::APInt>(ints.data(), 2)))),
       "dense<[1, -2]> : vector<2xi32>"},
      {text(Attribute(UnknownLoc::get(&context))), "loc(unknown)"},
      {text(Attribute(FileLineColLoc::get(&context, "f.mlir", 3, 4))), "loc(\"f.mlir\":3:4)"},
  };
  for (const Row &row : rows)
    EXPECT_EQ(row.printed, row.expected);
}

TEST_F(BuiltinsTest, FloatsThatDoNotRoundTripInDecimalPrintAsBits) {
  Type f32 = b.getF32Type();
  oskel::APFloat nan = oskel::APFloat::getNaN(oskel::APFloat::IEEEsingle());
  // NaN and infinity have no decimal digits to print, so the raw pattern is written with the full
  // eight hex digits of f32. Negative infinity below is the sign bit plus a full exponent,
  // 0xFF800000.
  EXPECT_EQ(text(Attribute(FloatAttr::get(f32, nan))), "0x7FC00000 : f32");
  oskel::APFloat inf = oskel::APFloat::getInf(oskel::APFloat::IEEEsingle(), true);
  EXPECT_EQ(text(Attribute(FloatAttr::get(f32, inf))), "0xFF800000 : f32");
}

} // namespace

namespace {
TEST(NamedAttrListNull, SettingANullValueRemovesTheName) {
  VORNContext context;
  NamedAttrList list;
  Attribute one = IntegerAttr::get(IntegerType::get(&context, 8), 1);
  list.set("a", one);
  // Setting null acts as an erase: the old value comes back and the name is gone, so the list does
  // not end up holding a null attribute.
  EXPECT_EQ(list.set("a", Attribute()), one);
  EXPECT_TRUE(list.empty());
  // For a name that is not there the same call returns null and must not add an entry.
  EXPECT_FALSE(list.set("absent", Attribute()));
  EXPECT_TRUE(list.empty());
}
} // namespace

// Uniquing of types, attributes and file locations: equal values share a handle, distinct ones
// never collide, also under concurrent creation; kinds defined outside the core unique the same
// way.
#include <vorn/IR.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

using namespace vorn;

namespace outside {
// An attribute kind defined outside the core, as a dialect library would.
struct PairStorage : public vorn::detail::AttributeStorage {
  using KeyTy = std::pair<int, int>;
  explicit PairStorage(const KeyTy &key) : Key(key) {}
  bool operator==(const KeyTy &key) const { return Key == key; }
  KeyTy Key;
};
class PairAttr : public AttrBase<PairAttr, Attribute, PairStorage> {
public:
  using Base::Base;
  static constexpr oskel::StringRef name = "outside.pair";
  static PairAttr get(VORNContext *context, int a, int b) {
    return Base::get(context, std::make_pair(a, b));
  }
  int first() const { return getImpl()->Key.first; }
};
} // namespace outside

namespace {

TEST(Uniquing, EqualTypesShareOneHandle) {
  VORNContext context;
  EXPECT_EQ(IntegerType::get(&context, 32), IntegerType::get(&context, 32));
  EXPECT_EQ(Float32Type::get(&context), Float32Type::get(&context));
  Type f32 = Float32Type::get(&context);
  int64_t shape[] = {2, 3};
  EXPECT_EQ(VectorType::get(shape, f32), VectorType::get(shape, f32));
  EXPECT_EQ(FunctionType::get(&context, {f32}, {f32}), FunctionType::get(&context, {f32}, {f32}));
}

TEST(Uniquing, WidthsSignednessAndFormatsNeverCollide) {
  VORNContext context;
  std::set<const void *> seen;
  for (unsigned width : {0u, 1u, 8u, 16u, 32u, 64u, 65u, 128u})
    for (auto sign : {IntegerType::Signless, IntegerType::Signed, IntegerType::Unsigned})
      EXPECT_TRUE(seen.insert(IntegerType::get(&context, width, sign).getAsOpaquePointer()).second);
#define VORN_FLOAT_TYPE(Class, Keyword, Accessor)                                                  \
  EXPECT_TRUE(seen.insert(Class::get(&context).getAsOpaquePointer()).second) << Keyword;
#include <vorn/FloatTypes.def>
  EXPECT_TRUE(seen.insert(IndexType::get(&context).getAsOpaquePointer()).second);
  EXPECT_TRUE(seen.insert(NoneType::get(&context).getAsOpaquePointer()).second);
}

TEST(Uniquing, ShapedKindsWithTheSameShapeDiffer) {
  VORNContext context;
  Type f32 = Float32Type::get(&context);
  int64_t shape[] = {4};
  std::set<const void *> seen = {VectorType::get(shape, f32).getAsOpaquePointer(),
                                 RankedTensorType::get(shape, f32).getAsOpaquePointer(),
                                 BufferType::get(shape, f32).getAsOpaquePointer(),
                                 UnrankedTensorType::get(f32).getAsOpaquePointer()};
  EXPECT_EQ(seen.size(), 4u);
  int64_t other[] = {4, 1};
  EXPECT_NE(VectorType::get(shape, f32), VectorType::get(other, f32));
  EXPECT_NE(VectorType::get({}, f32), VectorType::get(shape, f32));
}

TEST(Uniquing, AttributesOfDifferentTypesOrBitsDiffer) {
  VORNContext context;
  Type i32 = IntegerType::get(&context, 32);
  Type si32 = IntegerType::get(&context, 32, IntegerType::Signed);
  EXPECT_EQ(IntegerAttr::get(i32, 5), IntegerAttr::get(i32, 5));
  EXPECT_NE(IntegerAttr::get(i32, 5), IntegerAttr::get(si32, 5));
  EXPECT_NE(IntegerAttr::get(i32, 5), IntegerAttr::get(i32, 6));
  Type f32 = Float32Type::get(&context);
  // +0 and -0 compare equal as numbers but are different constants.
  EXPECT_NE(FloatAttr::get(f32, 0.0), FloatAttr::get(f32, -0.0));
  EXPECT_EQ(FloatAttr::get(f32, 1.5), FloatAttr::get(f32, oskel::APFloat(1.5f)));
  Type f16 = Float16Type::get(&context);
  Type bf16 = BFloat16Type::get(&context);
  EXPECT_NE(Attribute(FloatAttr::get(f16, 1.0)), Attribute(FloatAttr::get(bf16, 1.0)));
  EXPECT_EQ(StringAttr::get(&context, "x"), StringAttr::get(&context, "x"));
  EXPECT_NE(StringAttr::get(&context, "x"), StringAttr::get(&context, "x "));
}

TEST(Uniquing, ContextsDoNotShare) {
  VORNContext a, b;
  EXPECT_NE(IntegerType::get(&a, 8), IntegerType::get(&b, 8));
  EXPECT_EQ(IntegerType::get(&a, 8).getContext(), &a);
  EXPECT_EQ(StringAttr::get(&b, "s").getContext(), &b);
}

// File locations keep one object per position while their table grows, whatever order the
// positions come in: a parser's consecutive lines, the same backwards, one long line, runs of
// lines at scattered places, and the extremes of the line and column range.
struct LocationOrderCase {
  const char *Name;
  std::vector<std::pair<unsigned, unsigned>> (*Keys)();
};
std::vector<std::pair<unsigned, unsigned>> consecutiveLines() {
  std::vector<std::pair<unsigned, unsigned>> keys;
  for (unsigned i = 0; i < 20000; ++i)
    keys.emplace_back(i + 1, 3);
  return keys;
}
std::vector<std::pair<unsigned, unsigned>> backwardLines() {
  std::vector<std::pair<unsigned, unsigned>> keys = consecutiveLines();
  std::reverse(keys.begin(), keys.end());
  return keys;
}
std::vector<std::pair<unsigned, unsigned>> oneLongLine() {
  std::vector<std::pair<unsigned, unsigned>> keys;
  for (unsigned i = 0; i < 20000; ++i)
    keys.emplace_back(1, 1 + 7 * i);
  return keys;
}
std::vector<std::pair<unsigned, unsigned>> scatteredRuns() {
  std::vector<std::pair<unsigned, unsigned>> keys;
  for (unsigned run = 0; run < 1250; ++run)
    for (unsigned i = 0; i < 16; ++i)
      keys.emplace_back((run * 40503u) << 4 | i, run % 5);
  return keys;
}
std::vector<std::pair<unsigned, unsigned>> extremes() {
  constexpr unsigned kMax = std::numeric_limits<unsigned>::max();
  return {{0, 0}, {kMax, kMax}, {kMax, 0}, {0, kMax}, {kMax - 1, kMax}, {kMax - 3, 1}};
}

class FileLocationOrders : public ::testing::TestWithParam<LocationOrderCase> {};

TEST_P(FileLocationOrders, OneObjectPerPositionThroughGrowth) {
  VORNContext context;
  StringAttr file = StringAttr::get(&context, "a.vorn");
  StringAttr other = StringAttr::get(&context, "b.vorn");
  std::vector<std::pair<unsigned, unsigned>> keys = GetParam().Keys();
  std::vector<FileLineColLoc> made;
  std::set<const void *> distinct;
  for (const auto &[line, column] : keys) {
    made.push_back(FileLineColLoc::get(file, line, column));
    distinct.insert(made.back().getAsOpaquePointer());
  }
  ASSERT_EQ(distinct.size(), keys.size());
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const auto &[line, column] = keys[i];
    ASSERT_EQ(made[i].getLine(), line);
    ASSERT_EQ(made[i].getColumn(), column);
    ASSERT_EQ(made[i].getFilename(), file);
    // Asked again after every growth, by file attribute or by file name.
    ASSERT_EQ(FileLineColLoc::get(file, line, column), made[i]);
    ASSERT_EQ(FileLineColLoc::get(&context, "a.vorn", line, column), made[i]);
  }
  // The same positions in another file are other objects.
  for (std::size_t i = 0; i < keys.size(); i += 97) {
    FileLineColLoc elsewhere = FileLineColLoc::get(other, keys[i].first, keys[i].second);
    ASSERT_NE(elsewhere, made[i]);
    ASSERT_EQ(elsewhere.getFilename(), other);
    ASSERT_EQ(elsewhere.getLine(), keys[i].first);
  }
}

INSTANTIATE_TEST_SUITE_P(Uniquing, FileLocationOrders,
                         ::testing::Values(LocationOrderCase{"ConsecutiveLines", consecutiveLines},
                                           LocationOrderCase{"BackwardLines", backwardLines},
                                           LocationOrderCase{"OneLongLine", oneLongLine},
                                           LocationOrderCase{"ScatteredRuns", scatteredRuns},
                                           LocationOrderCase{"Extremes", extremes}),
                         [](const auto &info) { return std::string(info.param.Name); });

TEST(Uniquing, FileLocationsOfTwoContextsDiffer) {
  VORNContext a, b;
  FileLineColLoc first = FileLineColLoc::get(&a, "f.vorn", 2, 3);
  FileLineColLoc second = FileLineColLoc::get(&b, "f.vorn", 2, 3);
  EXPECT_NE(first, second);
  EXPECT_EQ(first.getContext(), &a);
  EXPECT_EQ(second.getContext(), &b);
  EXPECT_EQ(first, FileLineColLoc::get(&a, "f.vorn", 2, 3));
}

// A position can be reached by the table's array by line or by its hash, depending on how far
// its line lies from what the file had when it came, on the column and on how many files there
// are; these sequences move positions from one way to the other and back, and every later
// request, from one thread or from eight, must find the object the first one made.
struct Position {
  unsigned File, Line, Column;
  friend bool operator<(const Position &a, const Position &b) {
    return std::tie(a.File, a.Line, a.Column) < std::tie(b.File, b.Line, b.Column);
  }
};
struct LocationPathCase {
  const char *Name;
  std::vector<Position> (*Positions)();
};
constexpr unsigned kMaxLine = std::numeric_limits<unsigned>::max();

void appendLines(std::vector<Position> &positions, unsigned file, unsigned first, unsigned last,
                 unsigned column) {
  for (unsigned line = first; line <= last; ++line)
    positions.push_back({file, line, column});
}
// Far lines first, then enough near lines that the array reaches them, then the far ones again
// with other columns.
std::vector<Position> farLinesThenReached() {
  std::vector<Position> positions = {{0, 100000, 1}, {0, 100000, 2}, {0, 70000, 1}};
  appendLines(positions, 0, 1, 60000, 1);
  for (unsigned column : {1u, 2u, 3u})
    positions.push_back({0, 100000, column});
  positions.push_back({0, 70000, 1});
  positions.push_back({0, 99999, 1});
  return positions;
}
// Several columns per line, revisited, in lines the array covers from the start.
std::vector<Position> columnsOfEachLine() {
  std::vector<Position> positions;
  for (unsigned line = 1; line <= 3000; ++line)
    for (unsigned column : {5u, 1u, 5u, 9u, 1u})
      positions.push_back({0, line, column});
  return positions;
}
std::vector<Position> shuffledLines() {
  std::vector<Position> positions;
  appendLines(positions, 0, 0, 30000, 2);
  appendLines(positions, 0, 0, 30000, 4);
  std::mt19937 random(11);
  std::shuffle(positions.begin(), positions.end(), random);
  return positions;
}
std::vector<Position> backwardFromFar() {
  std::vector<Position> positions;
  for (unsigned line = 30000; line > 0; --line)
    positions.push_back({0, line, line % 3});
  return positions;
}
// Line zero and the last line, before and after the array grows.
std::vector<Position> lineZeroAndLast() {
  std::vector<Position> positions = {
      {0, 0, 0}, {0, 0, 1}, {0, kMaxLine, 0}, {0, kMaxLine, kMaxLine}, {0, kMaxLine - 1, 7}};
  appendLines(positions, 0, 1, 5000, 0);
  positions.insert(positions.end(), {{0, 0, 0}, {0, 0, kMaxLine}, {0, kMaxLine, 0}});
  return positions;
}
// More files than have an array of their own, taking turns line by line.
std::vector<Position> manyFilesInterleaved() {
  std::vector<Position> positions;
  for (unsigned line = 1; line <= 2000; ++line)
    for (unsigned file = 0; file < 20; ++file)
      positions.push_back({file, line, file % 3});
  return positions;
}

// Checks positions as they come against the objects made so far, so that a second object for
// a position or one object for two positions fails at the request that makes it.
class FileLocationPaths : public ::testing::TestWithParam<LocationPathCase> {
protected:
  FileLineColLoc get(const Position &position) {
    return FileLineColLoc::get(&Context, "f" + std::to_string(position.File) + ".vorn",
                               position.Line, position.Column);
  }
  void check(const Position &position) {
    FileLineColLoc loc = get(position);
    auto [known, isNew] = Made.try_emplace(position, loc);
    if (isNew) {
      ASSERT_TRUE(Objects.insert(loc.getAsOpaquePointer()).second)
          << "one object for two positions, at line " << position.Line;
      ASSERT_EQ(loc.getFilename().getValue(), "f" + std::to_string(position.File) + ".vorn");
      ASSERT_EQ(loc.getLine(), position.Line);
      ASSERT_EQ(loc.getColumn(), position.Column);
    } else {
      ASSERT_EQ(loc, known->second)
          << "a second object at line " << position.Line << " column " << position.Column;
    }
  }
  VORNContext Context;
  std::map<Position, FileLineColLoc> Made;
  std::set<const void *> Objects;
};

TEST_P(FileLocationPaths, EachPositionKeepsItsFirstObject) {
  std::vector<Position> positions = GetParam().Positions();
  for (const Position &position : positions)
    ASSERT_NO_FATAL_FAILURE(check(position));
  // Asked again in the opposite order, after every index has grown.
  for (auto it = positions.rbegin(); it != positions.rend(); ++it)
    ASSERT_NO_FATAL_FAILURE(check(*it));
}

TEST_P(FileLocationPaths, EightThreadsInDifferentOrdersAgree) {
  constexpr unsigned kThreads = 8;
  std::vector<Position> positions = GetParam().Positions();
  std::vector<std::vector<FileLineColLoc>> made(kThreads,
                                                std::vector<FileLineColLoc>(positions.size()));
  std::vector<std::thread> threads;
  for (unsigned t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      std::vector<std::size_t> order(positions.size());
      for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
      // Half the threads keep the sequence's order, the others each shuffle it their own way.
      if (t % 2) {
        std::mt19937 random(t);
        std::shuffle(order.begin(), order.end(), random);
      }
      for (std::size_t i : order)
        made[t][i] = get(positions[i]);
    });
  for (std::thread &thread : threads)
    thread.join();
  for (std::size_t i = 0; i < positions.size(); ++i) {
    for (unsigned t = 1; t < kThreads; ++t)
      ASSERT_EQ(made[t][i], made[0][i]) << "thread " << t << " line " << positions[i].Line;
    auto [known, isNew] = Made.try_emplace(positions[i], made[0][i]);
    if (isNew)
      ASSERT_TRUE(Objects.insert(made[0][i].getAsOpaquePointer()).second);
    else
      ASSERT_EQ(known->second, made[0][i]);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Uniquing, FileLocationPaths,
    ::testing::Values(LocationPathCase{"FarLinesThenReached", farLinesThenReached},
                      LocationPathCase{"ColumnsOfEachLine", columnsOfEachLine},
                      LocationPathCase{"ShuffledLines", shuffledLines},
                      LocationPathCase{"BackwardFromFar", backwardFromFar},
                      LocationPathCase{"LineZeroAndLast", lineZeroAndLast},
                      LocationPathCase{"ManyFilesInterleaved", manyFilesInterleaved}),
    [](const auto &info) { return std::string(info.param.Name); });

TEST(Uniquing, KindsDefinedOutsideTheCoreUniqueLikeBuiltins) {
  VORNContext context;
  auto a = outside::PairAttr::get(&context, 1, 2);
  EXPECT_EQ(a, outside::PairAttr::get(&context, 1, 2));
  EXPECT_NE(a, outside::PairAttr::get(&context, 2, 1));
  Attribute generic = a;
  EXPECT_TRUE(oskel::isa<outside::PairAttr>(generic));
  EXPECT_FALSE(oskel::isa<StringAttr>(generic));
  EXPECT_EQ(oskel::cast<outside::PairAttr>(generic).first(), 1);
  // Printing an attribute of no dialect falls back to its kind name.
  std::string text;
  oskel::raw_string_ostream os(text);
  generic.print(os);
  EXPECT_EQ(text, "<<outside.pair>>");
}

// The handles of a type, an attribute of it and a string for each of `values` keys, made by
// eight threads that each visit the keys in the order `order(thread, step)` gives. Key k has the
// type of width k + 1, or 64 from kWidths on.
constexpr int kWidths = 256;

template <typename Order>
std::vector<std::vector<const void *>> makeFromEightThreads(VORNContext &context, int values,
                                                            Order order) {
  constexpr int kThreads = 8;
  std::vector<std::vector<const void *>> handles(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      handles[t].resize(3 * std::size_t(values));
      for (int v = 0; v < values; ++v) {
        int k = order(t, v);
        Type type = IntegerType::get(&context, k < kWidths ? unsigned(k + 1) : 64u);
        Attribute attr = IntegerAttr::get(type, k);
        Attribute name = StringAttr::get(&context, "n" + std::to_string(k));
        handles[t][3 * k] = type.getAsOpaquePointer();
        handles[t][3 * k + 1] = attr.getAsOpaquePointer();
        handles[t][3 * k + 2] = name.getAsOpaquePointer();
      }
    });
  for (std::thread &thread : threads)
    thread.join();
  return handles;
}

// Every thread got the same handles, and distinct keys got distinct types (up to the widths),
// attributes and strings.
void expectAgreement(const std::vector<std::vector<const void *>> &handles) {
  for (std::size_t t = 1; t < handles.size(); ++t)
    EXPECT_EQ(handles[t], handles[0]) << "thread " << t;
  std::size_t keys = handles[0].size() / 3;
  std::set<const void *> types, others;
  for (std::size_t i = 0; i < handles[0].size(); ++i)
    (i % 3 ? others : types).insert(handles[0][i]);
  EXPECT_EQ(types.size(), std::min<std::size_t>(keys, kWidths));
  EXPECT_EQ(others.size(), 2 * keys);
}

TEST(Uniquing, EightThreadsCreatingTheSameValuesAgree) {
  VORNContext context;
  constexpr int kValues = 200;
  // Different threads visit the values in different orders.
  expectAgreement(
      makeFromEightThreads(context, kValues, [](int t, int v) { return (v + t * 37) % kValues; }));
}

// Enough values that every table grows several times while other threads look up in it; half
// the threads walk backward, so lookups of existing values meet insertions of new ones.
TEST(Uniquing, EightThreadsAgreeWhileTheTablesGrow) {
  VORNContext context;
  constexpr int kValues = 12000;
  std::size_t before = context.getAttributeUniquer().size();
  expectAgreement(makeFromEightThreads(context, kValues,
                                       [](int t, int v) { return t % 2 ? kValues - 1 - v : v; }));
  EXPECT_EQ(context.getAttributeUniquer().size(), before + 2 * std::size_t(kValues));
}

TEST(Uniquing, TypeQueriesAreSafeOnNullAndForeignKinds) {
  VORNContext context;
  Type null;
  EXPECT_FALSE(null.isIndex());
  EXPECT_FALSE(null.isSignlessIntOrIndex());
  EXPECT_FALSE(null.isFloat());
  EXPECT_EQ(null.getIntOrFloatBitWidth(), 0u);
  Type f32 = Float32Type::get(&context);
  int64_t shape[] = {3};
  Type vector = VectorType::get(shape, f32);
  EXPECT_FALSE(vector.isSignlessIntOrIndex());
  EXPECT_EQ(vector.getIntOrFloatBitWidth(), 0u);
  EXPECT_TRUE(IndexType::get(&context).isSignlessIntOrIndex());
  EXPECT_TRUE(IntegerType::get(&context, 7).isSignlessInteger(7));
  EXPECT_FALSE(IntegerType::get(&context, 7, IntegerType::Unsigned).isSignlessInteger(7));
  EXPECT_EQ(IndexType::get(&context).getIntOrFloatBitWidth(), 64u);
}

} // namespace

namespace outside {
// A dialect that owns PairAttr and prints it.
class PairDialect : public Dialect {
public:
  explicit PairDialect(VORNContext *context)
      : Dialect("pair", context, TypeID::get<PairDialect>()) {
    addAttributes<PairAttr>();
  }
  static oskel::StringRef getDialectNamespace() { return "pair"; }
  void printAttribute(Attribute attr, AsmPrinter &printer) const override {
    auto pair = oskel::cast<PairAttr>(attr);
    printer << "p<" << pair.first() << ">";
  }
};
} // namespace outside

namespace {
TEST(Uniquing, DialectAttributesPrintThroughTheirDialect) {
  VORNContext context;
  auto before = outside::PairAttr::get(&context, 3, 4);
  EXPECT_EQ(before.getDialect(), nullptr);
  auto *dialect = context.getOrLoadDialect<outside::PairDialect>();
  // Registering the kind after first use attaches the dialect to the existing kind record.
  EXPECT_EQ(before.getDialect(), dialect);
  std::string out;
  oskel::raw_string_ostream os(out);
  Attribute(outside::PairAttr::get(&context, 7, 0)).print(os);
  EXPECT_EQ(out, "#pair.p<7>");
}
} // namespace

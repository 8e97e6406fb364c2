// Packed storage of dense constants as the folds make and read it: a constant filled in place is
// the same uniqued constant as one made from values or from a byte buffer, whether or not it was
// hashed block by block as it was written, and elements of every width read back as written
// wherever they sit in the packed words.
#include <vorn/Builders.h>
#include <vorn/BuiltinAttributes.h>
#include <vorn/BuiltinTypes.h>
#include <vorn/Context.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using oskel::APFloat;
using oskel::APInt;
using namespace vorn;

class DensePacking : public ::testing::Test {
protected:
  ShapedType tensorOf(int64_t count, Type element) {
    return RankedTensorType::get({count}, element);
  }
  Type f32() { return Builder(&ctx).getF32Type(); }
  Type f16() { return Builder(&ctx).getF16Type(); }
  Type int_(unsigned width) { return IntegerType::get(&ctx, width); }

  // The constant of `values` filled through a buffer of `type`.
  template <typename T> DenseElementsAttr filled(ShapedType type, const std::vector<T> &values) {
    DenseElementsBuffer buffer(type);
    EXPECT_TRUE(buffer);
    EXPECT_EQ(buffer.size(), values.size() * sizeof(T));
    if (!values.empty())
      std::memcpy(buffer.data(), values.data(), values.size() * sizeof(T));
    return buffer.take();
  }

  VORNContext ctx;
};

TEST_F(DensePacking, FilledConstantIsTheConstantOfTheSameValues) {
  std::vector<float> values = {1.5f, -0.0f, 3.25f, 1e30f, -7.0f};
  ShapedType type = tensorOf(5, f32());
  std::vector<APFloat> floats;
  for (float x : values)
    floats.push_back(APFloat(x));
  DenseElementsAttr fromValues = DenseElementsAttr::get(type, floats);
  DenseElementsAttr fromBuffer = filled(type, values);
  ASSERT_TRUE(fromBuffer);
  EXPECT_EQ(fromBuffer, fromValues);
  EXPECT_FALSE(fromBuffer.isSplat());
  EXPECT_EQ(fromBuffer,
            DenseElementsAttr::getFromRawBuffer(
                type, oskel::ArrayRef<char>(reinterpret_cast<const char *>(values.data()),
                                            values.size() * sizeof(float))));
  for (size_t i = 0; i < values.size(); ++i)
    EXPECT_TRUE(fromBuffer.getFloatValue(i).bitwiseIsEqual(APFloat(values[i]))) << i;
}

TEST_F(DensePacking, FilledOddCountMatchesConstantMadeFromValues) {
  // Three half-precision values leave two bytes of the last word unused, which must be zero.
  std::vector<uint16_t> bits = {0x3c00, 0xbc00, 0x7e01};
  ShapedType type = tensorOf(3, f16());
  std::vector<APFloat> floats;
  for (uint16_t b : bits)
    floats.push_back(APFloat(APFloat::IEEEhalf(), APInt(16, b)));
  EXPECT_EQ(filled(type, bits), DenseElementsAttr::get(type, floats));
}

TEST_F(DensePacking, EqualFilledElementsMakeTheSplat) {
  ShapedType type = tensorOf(4, f32());
  DenseElementsAttr splat = filled(type, std::vector<float>(4, 2.0f));
  ASSERT_TRUE(splat);
  EXPECT_TRUE(splat.isSplat());
  EXPECT_EQ(splat, DenseElementsAttr::get(type, oskel::ArrayRef<APFloat>(APFloat(2.0f))));
}

TEST_F(DensePacking, NegativeAndPositiveZeroAreNotOneSplat) {
  DenseElementsAttr mixed = filled(tensorOf(2, f32()), std::vector<float>{0.0f, -0.0f});
  ASSERT_TRUE(mixed);
  EXPECT_FALSE(mixed.isSplat());
}

TEST_F(DensePacking, EmptyFilledConstantIsTheEmptyConstant) {
  ShapedType type = tensorOf(0, f32());
  DenseElementsAttr empty = filled(type, std::vector<float>{});
  ASSERT_TRUE(empty);
  EXPECT_FALSE(empty.isSplat());
  EXPECT_EQ(empty, DenseElementsAttr::get(type, oskel::ArrayRef<APFloat>()));
}

TEST_F(DensePacking, ElementsNarrowerThanAByteHaveNoBuffer) {
  DenseElementsBuffer bits(tensorOf(8, int_(1)));
  EXPECT_FALSE(bits);
  EXPECT_FALSE(bits.take());
  DenseElementsBuffer dynamic(RankedTensorType::get({ShapedType::kDynamic}, f32()));
  EXPECT_FALSE(dynamic);
}

TEST_F(DensePacking, TakenBufferIsEmpty) {
  DenseElementsBuffer buffer(tensorOf(2, f32()));
  std::memset(buffer.data(), 0, buffer.size());
  EXPECT_TRUE(buffer.take());
  EXPECT_FALSE(buffer);
  EXPECT_FALSE(buffer.take());
}

// Buffers of whole-byte elements, sealed block by block while being filled: each is the very
// constant that a byte buffer of the same contents makes, hashed in one pass. Element widths of
// 1 to 16 bytes and counts that leave every number of bytes unused in the last word.
struct SealCase {
  unsigned width;
  int64_t count;
};

class DenseSealing : public DensePacking, public ::testing::WithParamInterface<SealCase> {
protected:
  std::vector<char> contents() {
    std::vector<char> data(size_t(GetParam().count) * (GetParam().width / 8));
    std::mt19937 gen(GetParam().width * 131 + unsigned(GetParam().count));
    for (char &c : data)
      c = char(gen());
    return data;
  }
  // Copies `data` in pieces of `piece` bytes, sealing after each one, then `extra` seals that
  // must change nothing: one past the size and one behind what is sealed.
  DenseElementsAttr sealedEvery(ShapedType type, const std::vector<char> &data, size_t piece,
                                bool extra) {
    DenseElementsBuffer buffer(type);
    EXPECT_EQ(buffer.size(), data.size());
    for (size_t at = 0; at < data.size(); at += piece) {
      size_t len = std::min(piece, data.size() - at);
      std::memcpy(buffer.data() + at, data.data() + at, len);
      buffer.seal(at + len);
      if (extra)
        buffer.seal(at / 2);
    }
    if (extra)
      buffer.seal(data.size() + 100);
    return buffer.take();
  }
};

TEST_P(DenseSealing, SealedFillIsTheConstantOfTheSameBytes) {
  std::vector<char> data = contents();
  for (size_t piece : {size_t(1), size_t(3), size_t(8), size_t(1000), data.size() + 1}) {
    // A fresh context each time: the sealed constant is made first once, found second once.
    VORNContext fresh;
    ShapedType here =
        RankedTensorType::get({GetParam().count}, IntegerType::get(&fresh, GetParam().width));
    DenseElementsAttr sealed = sealedEvery(here, data, piece, piece == 3);
    ASSERT_TRUE(sealed) << piece;
    EXPECT_FALSE(sealed.isSplat());
    DenseElementsAttr oneShot =
        DenseElementsAttr::getFromRawBuffer(here, oskel::ArrayRef<char>(data.data(), data.size()));
    EXPECT_EQ(sealed, oneShot) << "pieces of " << piece;
    EXPECT_EQ(sealedEvery(here, data, piece + 5, false), oneShot) << "pieces of " << piece + 5;
  }
}

TEST_P(DenseSealing, SealedPartlyIsTheConstantOfTheSameBytes) {
  // Only a prefix sealed: the rest is hashed when the constant is made.
  ShapedType type = tensorOf(GetParam().count, int_(GetParam().width));
  std::vector<char> data = contents();
  DenseElementsBuffer buffer(type);
  std::memcpy(buffer.data(), data.data(), data.size() / 2);
  buffer.seal(data.size() / 2);
  std::memcpy(buffer.data() + data.size() / 2, data.data() + data.size() / 2,
              data.size() - data.size() / 2);
  EXPECT_EQ(buffer.take(), DenseElementsAttr::getFromRawBuffer(
                               type, oskel::ArrayRef<char>(data.data(), data.size())));
}

INSTANTIATE_TEST_SUITE_P(Shapes, DenseSealing,
                         ::testing::Values(SealCase{8, 2}, SealCase{8, 13}, SealCase{8, 4099},
                                           SealCase{16, 3}, SealCase{16, 2051}, SealCase{24, 5},
                                           SealCase{24, 1367}, SealCase{32, 7}, SealCase{32, 1025},
                                           SealCase{64, 2}, SealCase{64, 513}, SealCase{128, 3},
                                           SealCase{128, 257}),
                         [](const auto &info) {
                           return "i" + std::to_string(info.param.width) + "x" +
                                  std::to_string(info.param.count);
                         });

TEST_F(DensePacking, SealedEqualElementsStillMakeTheSplat) {
  ShapedType type = tensorOf(3000, f32());
  DenseElementsBuffer buffer(type);
  std::vector<float> values(3000, 0.5f);
  std::memcpy(buffer.data(), values.data(), 1000 * sizeof(float));
  buffer.seal(1000 * sizeof(float));
  std::memcpy(buffer.data() + 1000 * sizeof(float), values.data() + 1000, 2000 * sizeof(float));
  buffer.seal(buffer.size());
  DenseElementsAttr splat = buffer.take();
  ASSERT_TRUE(splat);
  EXPECT_TRUE(splat.isSplat());
  EXPECT_EQ(splat, DenseElementsAttr::get(type, oskel::ArrayRef<APFloat>(APFloat(0.5f))));
}

// Widths that put elements across word boundaries at every offset, and widths of several words.
class DenseWidths : public DensePacking, public ::testing::WithParamInterface<unsigned> {};

TEST_P(DenseWidths, ElementsReadBackAsWritten) {
  unsigned width = GetParam();
  std::mt19937_64 gen(width);
  std::vector<APInt> values;
  for (int i = 0; i < 37; ++i) {
    std::vector<uint64_t> words(APInt::getNumWords(width));
    for (uint64_t &w : words)
      w = gen();
    values.push_back(APInt(width, unsigned(words.size()), words.data()));
  }
  // The extremes: all ones next to zero show bits leaking into a neighbour.
  values[3] = APInt::getAllOnes(width);
  values[4] = APInt(width, 0);
  values[5] = APInt::getAllOnes(width);
  ShapedType type = tensorOf(int64_t(values.size()), int_(width));
  DenseElementsAttr dense = DenseElementsAttr::get(type, values);
  ASSERT_TRUE(dense);
  for (size_t i = 0; i < values.size(); ++i) {
    APInt got = dense.getIntValue(i);
    ASSERT_EQ(got.getBitWidth(), width);
    EXPECT_EQ(got, values[i]) << "element " << i;
  }
  std::vector<APInt> back = dense.getValues<APInt>();
  EXPECT_EQ(DenseElementsAttr::get(type, back), dense);
}

INSTANTIATE_TEST_SUITE_P(Widths, DenseWidths,
                         ::testing::Values(1u, 3u, 7u, 8u, 13u, 32u, 63u, 64u, 65u, 100u, 128u,
                                           129u, 200u));

} // namespace

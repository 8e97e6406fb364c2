// The independent IEEE reference vectors: rounding to integral, conversions between half,
// single, double, quad and x87 extended, integer conversions, and half arithmetic.
#include "NumbersTestUtil.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace numtest;

namespace {

#ifndef VORN_TESTVECTOR_DIR
#define VORN_TESTVECTOR_DIR ""
#endif

// Returns null for a name outside these five. The test body dereferences the result without
// checking, so the format part of a file name must use one of these spellings.
const oskel::fltSemantics *formatNamed(const std::string &name) {
  if (name == "f16")
    return &APFloat::IEEEhalf();
  if (name == "f32")
    return &APFloat::IEEEsingle();
  if (name == "f64")
    return &APFloat::IEEEdouble();
  if (name == "f128")
    return &APFloat::IEEEquad();
  if (name == "extF80")
    return &APFloat::x87DoubleExtended();
  return nullptr;
}

// Doubles as the test for whether a name is an integer type: width and isSigned are written only
// when it returns true. For "ui32" the first letter is 'u', so isSigned is false, and the "32"
// inside the name gives width 32.
bool integerNamed(const std::string &name, unsigned &width, bool &isSigned) {
  if (name == "i32" || name == "ui32" || name == "i64" || name == "ui64") {
    isSigned = name[0] == 'i';
    width = name.find("32") != std::string::npos ? 32 : 64;
    return true;
  }
  return false;
}

// Leaves rm untouched when the name is unknown, so a caller must check the result before using it.
bool modeNamed(const std::string &name, RoundingMode &rm) {
  if (name == "near_even")
    rm = RoundingMode::NearestTiesToEven;
  else if (name == "minMag")
    rm = RoundingMode::TowardZero;
  else if (name == "min")
    rm = RoundingMode::TowardNegative;
  else if (name == "max")
    rm = RoundingMode::TowardPositive;
  else if (name == "near_maxMag")
    rm = RoundingMode::NearestTiesToAway;
  else
    return false;
  return true;
}

// Maps each vector flag to its Status bit separately, so the two layouts need not agree. For
// example, 0x05 becomes opInexact together with opOverflow.
unsigned statusFromVector(unsigned flags) {
  unsigned s = 0;
  if (flags & 0x01)
    s |= Status::opInexact;
  if (flags & 0x02)
    s |= Status::opUnderflow;
  if (flags & 0x04)
    s |= Status::opOverflow;
  if (flags & 0x08)
    s |= Status::opDivByZero;
  if (flags & 0x10)
    s |= Status::opInvalidOp;
  return s;
}

// Bad text records a failure but still yields a value, built from an all-zero pattern, so the
// caller can carry on. EXPECT is needed here because the ASSERT macros only work in functions
// returning void.
APFloat parseHex(const oskel::fltSemantics &sem, const std::string &hex) {
  auto v = APInt::fromString(sem.sizeInBits, hex, 16);
  EXPECT_TRUE(v.ok()) << hex;
  return APFloat(sem, v.ok() ? *v : APInt(sem.sizeInBits, 0));
}

// A result matches when its bits agree, or when both are NaNs (the vectors use their own NaN).
bool sameResult(const APFloat &got, const APFloat &want) {
  if (want.isNaN())
    return got.isNaN();
  // A bitwise comparison also tells +0 from -0, which a numeric comparison would treat as equal.
  return got.bitwiseIsEqual(want);
}

std::vector<std::string> vectorFiles() {
  std::vector<std::string> out;
  std::error_code ec;
  // With the error_code overload, a directory that cannot be opened gives an end iterator instead
  // of an exception, so the list simply stays empty.
  for (const auto &e : std::filesystem::directory_iterator(VORN_TESTVECTOR_DIR, ec))
    if (e.path().extension() == ".tv")
      out.push_back(e.path().filename().string());
  // Directory order is unspecified; sorting keeps the order of the generated tests stable between
  // runs.
  std::sort(out.begin(), out.end());
  return out;
}

class Vectors : public ::testing::TestWithParam<std::string> {};

TEST_P(Vectors, MatchReference) {
  std::string file = GetParam();
  if (file == "missing")
    GTEST_SKIP() << "no reference vectors in " << VORN_TESTVECTOR_DIR;
  // Drops the three characters of ".tv", which vectorFiles guarantees are there.
  std::string stem = file.substr(0, file.size() - 3);
  // <fn>_<mode>, the mode being the text after the operation name.
  std::vector<std::string> parts;
  std::stringstream ss(stem);
  for (std::string p; std::getline(ss, p, '_');)
    parts.push_back(p);
  ASSERT_GE(parts.size(), 3u) << file;
  std::string modeName = parts.back();
  // Splitting at '_' also cuts the two "near" modes in half. A stem f32_add_near_even gives f32,
  // add, near, even, and the last two are joined again here.
  if (parts.size() >= 2 && (parts[parts.size() - 2] == "near"))
    modeName = parts[parts.size() - 2] + "_" + parts.back();
  RoundingMode rm;
  ASSERT_TRUE(modeNamed(modeName, rm)) << file;
  std::ifstream in(std::string(VORN_TESTVECTOR_DIR) + "/" + file);
  ASSERT_TRUE(in) << file;
  std::string line;
  int failures = 0, cases = 0;
  const std::string &a0 = parts[0];
  std::string kind = parts[1];
  unsigned iw;
  bool isSigned;
  // Stops after ten mismatches so that one broken operation does not flood the log.
  while (std::getline(in, line) && failures < 10) {
    std::istringstream ls(line);
    std::vector<std::string> f;
    for (std::string t; ls >> t;)
      f.push_back(t);
    if (f.empty())
      continue;
    ++cases;
    // The last field on a line is the expected flags in hex; the fields before it are the operands
    // and then the expected result.
    unsigned flags = unsigned(std::stoul(f.back(), nullptr, 16));
    unsigned wantStatus = statusFromVector(flags);
    if (kind == "roundToInt") {
      const oskel::fltSemantics &sem = *formatNamed(a0);
      APFloat x = parseHex(sem, f[0]), want = parseHex(sem, f[1]);
      // Works in place, and this branch compares the value alone, not wantStatus.
      x.roundToIntegral(rm);
      if (!sameResult(x, want)) {
        ADD_FAILURE() << file << ": " << line << " got " << x.bitcastToAPInt().toString(16, false);
        ++failures;
      }
    } else if (kind == "to" && integerNamed(a0, iw, isSigned)) {
      // Integer sources are tried before the general "to" branch because formatNamed does not know
      // their names. The condition has already filled iw and isSigned.
      const oskel::fltSemantics &dst = *formatNamed(parts[2]);
      auto v = APInt::fromString(iw, f[0], 16);
      APFloat x(dst);
      Status st = x.convertFromAPInt(*v, isSigned, rm);
      APFloat want = parseHex(dst, f[1]);
      if (!sameResult(x, want) || unsigned(st) != wantStatus) {
        ADD_FAILURE() << file << ": " << line << " got " << x.bitcastToAPInt().toString(16, false)
                      << " " << statusText(st);
        ++failures;
      }
    } else if (kind == "to") {
      const oskel::fltSemantics &src = *formatNamed(a0), &dst = *formatNamed(parts[2]);
      APFloat x = parseHex(src, f[0]), want = parseHex(dst, f[1]);
      bool loses;
      Status st = x.convert(dst, rm, &loses);
      if (!sameResult(x, want) || unsigned(st) != wantStatus) {
        ADD_FAILURE() << file << ": " << line << " got " << x.bitcastToAPInt().toString(16, false)
                      << " " << statusText(st);
        ++failures;
      }
    } else {
      // The arithmetic calls overwrite x with the result, so a failure message prints the whole
      // input line to show the original operands.
      const oskel::fltSemantics &sem = *formatNamed(a0);
      APFloat x = parseHex(sem, f[0]), y = parseHex(sem, f[1]), want = parseHex(sem, f[2]);
      Status st;
      if (kind == "add")
        st = x.add(y, rm);
      else if (kind == "sub")
        st = x.subtract(y, rm);
      else if (kind == "mul")
        st = x.multiply(y, rm);
      else
        st = x.divide(y, rm);
      if (!sameResult(x, want) || unsigned(st) != wantStatus) {
        ADD_FAILURE() << file << ": " << line << " got " << x.bitcastToAPInt().toString(16, false)
                      << " " << statusText(st);
        ++failures;
      }
    }
  }
  // Without this, a file with no usable lines would pass without having tested anything.
  EXPECT_GT(cases, 0) << file;
}

// An empty list would generate no test at all. The placeholder produces one test that reports
// itself as skipped, so absent vectors stay visible.
std::vector<std::string> filesOrPlaceholder() {
  std::vector<std::string> f = vectorFiles();
  if (f.empty())
    f.push_back("missing");
  return f;
}

INSTANTIATE_TEST_SUITE_P(Files, Vectors, ::testing::ValuesIn(filesOrPlaceholder()),
                         [](const ::testing::TestParamInfo<std::string> &info) {
                           // GoogleTest accepts only letters, digits and underscores in these
                           // names, so f32_add_min.tv becomes f32_add_min_tv. The cast matters
                           // because isalnum is undefined for negative char values.
                           std::string n = info.param;
                           for (char &c : n)
                             if (!isalnum(static_cast<unsigned char>(c)))
                               c = '_';
                           return n;
                         });

} // namespace

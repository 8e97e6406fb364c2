// The text of the benchmark chain: one function whose n one-operand math operations each use the
// value before, cycling through six operations (the shape bench/text/gen_chain.py also writes).
#pragma once

#include <string>

namespace vorn::bench {

inline std::string makeChain(int n) {
  static const char *ops[] = {"sqrt", "ceil", "floor", "absf", "roundeven", "trunc"};
  std::string text = "fn.func @chain(%x: f32) -> f32 {\n  %0 = math.sqrt %x : f32\n";
  for (int i = 1; i < n; ++i)
    text += "  %" + std::to_string(i) + " = math." + ops[i % 6] + " %" + std::to_string(i - 1) +
            " : f32\n";
  text += "  fn.return %" + std::to_string(n - 1) + " : f32\n}\n";
  return text;
}

} // namespace vorn::bench

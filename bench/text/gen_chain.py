#!/usr/bin/env python3
"""Writes a function of N one-operand operations in a chain (IR text) and the WebAssembly text
with the same N instructions, for timing the parser and printer against wat2wasm + wasm2wat.

usage: gen_chain.py N OUT.vorn [OUT.wat]
"""
import sys

OPS = ["sqrt", "ceil", "floor", "absf", "roundeven", "trunc"]
WOPS = ["f32.sqrt", "f32.ceil", "f32.floor", "f32.abs", "f32.nearest", "f32.trunc"]


def write_ir(n, path):
    with open(path, "w") as f:
        f.write("fn.func @chain(%x: f32) -> f32 {\n  %0 = math.sqrt %x : f32\n")
        for i in range(1, n):
            f.write(f"  %{i} = math.{OPS[i % len(OPS)]} %{i - 1} : f32\n")
        f.write(f"  fn.return %{n - 1} : f32\n}}\n")


def write_wat(n, path):
    with open(path, "w") as f:
        f.write('(module (func (export "f") (param f32) (result f32)\n local.get 0\n')
        for i in range(n):
            f.write(" " + WOPS[i % len(WOPS)] + "\n")
        f.write("))\n")


def main():
    if len(sys.argv) not in (3, 4):
        sys.exit(__doc__)
    n = int(sys.argv[1])
    write_ir(n, sys.argv[2])
    if len(sys.argv) == 4:
        write_wat(n, sys.argv[3])


if __name__ == "__main__":
    main()

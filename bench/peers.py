#!/usr/bin/env python3
"""Side-by-side comparisons of the vorn tool and libraries with their peers, runs interleaved.

  bench/peers.py [--build DIR] [--runs N] [--scale S]

Rows (each ratio is ours / theirs, times; lower is better; median with min..max over the runs):
  text      parse+verify+print of an N-op math chain  vs  wat2wasm + wasm2wat on N instructions
  bytecode  reading the chain from bytecode            vs  parsing it from text (both written
            back as bytecode, unverified, so that only the reading differs)
  fold      scalar folds through `vorn --fold`         vs  wasm-opt --precompute
  libm      bench-fold dense folds (Google Benchmark)  vs  the plain host loop, per operation
  memory    peak resident bytes per operation of a parse+print, from two chain lengths
DIR is a build with bin/vorn (and bin/bench-fold for the libm rows); default build/release.
"""
import argparse, json, os, shutil, statistics, subprocess, sys, tempfile, time

OPS = ["sqrt", "ceil", "floor", "absf", "roundeven", "trunc"]
WOPS = ["f32.sqrt", "f32.ceil", "f32.floor", "f32.abs", "f32.nearest", "f32.trunc"]


def run(cmd):
    start = time.perf_counter()
    done = subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    elapsed = time.perf_counter() - start
    if done.returncode != 0:
        raise RuntimeError(f"{' '.join(cmd)}: {done.stderr.decode(errors='replace')[:200]}")
    return elapsed


def interleave(ours, theirs, runs):
    """Alternates the two commands after one warm-up each; the ratios of each pair of runs."""
    run(ours), run(theirs)
    ratios, a, b = [], [], []
    for _ in range(runs):
        a.append(run(ours))
        b.append(run(theirs))
        ratios.append(a[-1] / b[-1])
    return ratios, statistics.median(a), statistics.median(b)


def write_chain(d, n):
    ours, theirs = os.path.join(d, f"chain{n}.vorn"), os.path.join(d, f"chain{n}.wat")
    with open(ours, "w") as f:
        f.write("fn.func @chain(%x: f32) -> f32 {\n  %0 = math.sqrt %x : f32\n")
        for i in range(1, n):
            f.write(f"  %{i} = math.{OPS[i % len(OPS)]} %{i - 1} : f32\n")
        f.write(f"  fn.return %{n - 1} : f32\n}}\n")
    with open(theirs, "w") as f:
        f.write('(module (func (export "f") (param f32) (result f32)\n local.get 0\n')
        for i in range(n):
            f.write(" " + WOPS[i % len(WOPS)] + "\n")
        f.write("))\n")
    return ours, theirs


def row_text(tool, d, n, runs):
    ours, theirs = write_chain(d, n)
    wasm, back = os.path.join(d, "c.wasm"), os.path.join(d, "c2.wat")
    peer = ["sh", "-c", f"wat2wasm {theirs} -o {wasm} && wasm2wat {wasm} -o {back}"]
    return interleave([tool, ours, "-o", os.devnull], peer, runs)


def row_bytecode(tool, d, n, runs):
    ours, _ = write_chain(d, n)
    binary = os.path.join(d, "chain.vbc")
    run([tool, "--emit-bytecode", ours, "-o", binary])
    common = ["--no-verify", "--emit-bytecode", "-o", os.devnull]
    return interleave([tool, binary] + common, [tool, ours] + common, runs)


def row_fold(tool, d, n, runs):
    ours, theirs = os.path.join(d, "fold.vorn"), os.path.join(d, "fold.wat")
    with open(ours, "w") as f:
        f.write("fn.func @f() -> f32 {\n")
        for i in range(n):
            f.write(f"  %c{i} = arith.constant {i % 1000}.5 : f32\n"
                    f"  %r{i} = math.{OPS[i % 2]} %c{i} : f32\n")
        f.write("  %z = arith.constant 0.0 : f32\n  fn.return %z : f32\n}\n")
    with open(theirs, "w") as f:
        f.write('(module (func (export "f") (result f32)\n')
        for i in range(n):
            f.write(f" (drop ({WOPS[i % 2]} (f32.const {i % 1000}.5)))\n")
        f.write(" (f32.const 0)))\n")
    peer = ["wasm-opt", theirs, "--precompute", "-o", os.path.join(d, "f.wasm")]
    return interleave([tool, "--fold", ours, "-o", os.devnull], peer, runs)


def rows_libm(bench, runs):
    """Runs bench-fold once with repetitions; pairs fold/<op> with host/<op> repetition by repetition."""
    out = subprocess.run([bench, "--benchmark_filter=^(fold|host)/", f"--benchmark_repetitions={runs}",
                          "--benchmark_format=json"], capture_output=True, text=True, check=True)
    times = {}
    for b in json.loads(out.stdout)["benchmarks"]:
        if b.get("run_type") == "iteration":
            times.setdefault(b["run_name"], []).append(b["real_time"])
    rows = []
    for name in sorted(times):
        if name.startswith("fold/") and "host/" + name[5:] in times:
            ours, theirs = times[name], times["host/" + name[5:]]
            ratios = [a / b for a, b in zip(ours, theirs)]
            rows.append((f"libm {name[5:]}", ratios, statistics.median(ours) / 1e3,
                         statistics.median(theirs) / 1e3))
    return rows


def peak_rss_kib(cmd):
    probe = ("import resource, subprocess, sys\n"
             "subprocess.run(sys.argv[1:], stdout=subprocess.DEVNULL, check=True)\n"
             "print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)")
    return int(subprocess.run([sys.executable, "-c", probe] + cmd, capture_output=True, text=True,
                              check=True).stdout)


def row_memory(tool, d, n, runs):
    small, _ = write_chain(d, n)
    large, _ = write_chain(d, 2 * n)
    per_op = []
    for _ in range(runs):
        a = peak_rss_kib([tool, small, "-o", os.devnull])
        b = peak_rss_kib([tool, large, "-o", os.devnull])
        per_op.append((b - a) * 1024 / n)
    return per_op


def show(name, ratios, ours, theirs):
    print(f"{name:22} {statistics.median(ratios):8.3f} {min(ratios):8.3f} {max(ratios):8.3f}"
          f" {ours:10.4f} {theirs:10.4f}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default="build/release")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--scale", type=float, default=1.0, help="multiplies the input sizes")
    args = parser.parse_args()
    tool = os.path.abspath(os.path.join(args.build, "bin", "vorn"))
    bench = os.path.abspath(os.path.join(args.build, "bin", "bench-fold"))
    if not os.access(tool, os.X_OK):
        sys.exit(f"no tool at {tool}: build first (make release-build)")
    chain, folds = int(1_000_000 * args.scale), int(100_000 * args.scale)
    print(f"{'comparison':22} {'ratio':>8} {'min':>8} {'max':>8} {'ours s':>10} {'theirs s':>10}")
    with tempfile.TemporaryDirectory() as d:
        for name, fn, n, needs in [("text vs wabt", row_text, chain, ["wat2wasm", "wasm2wat"]),
                                   ("bytecode vs text", row_bytecode, chain, []),
                                   ("fold vs wasm-opt", row_fold, folds, ["wasm-opt"])]:
            missing = [p for p in needs if not shutil.which(p)]
            if missing:
                print(f"{name:22} skipped: {', '.join(missing)} not installed")
                continue
            try:
                show(name, *fn(tool, d, n, args.runs))
            except RuntimeError as error:
                print(f"{name:22} skipped: {error}")
        if os.access(bench, os.X_OK):
            for name, ratios, ours, theirs in rows_libm(bench, args.runs):
                show(name, ratios, ours, theirs)
        else:
            print(f"{'libm':22} skipped: no {bench}")
        per_op = row_memory(tool, d, chain // 2, min(args.runs, 3))
        print(f"{'memory bytes/op':22} {statistics.median(per_op):8.1f} {min(per_op):8.1f}"
              f" {max(per_op):8.1f}")


if __name__ == "__main__":
    main()

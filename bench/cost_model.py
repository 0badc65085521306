#!/usr/bin/env python3
"""Explains a lockbench report with the layer benchmark's costs, as two
Markdown tables:

1. one worker: Elapsed(1) against PassCount x (lock pair + pass + yield), the
   time the work takes when nothing contends;
2. contention: the extra time per pass that N workers take beyond N serialised
   single workers, (Elapsed(N) - N x Elapsed(1)) / (N x PassCount), in ns.

  python3 bench/cost_model.py bench.json run.txt
"""
import sys

from layer_ratios import medians, nanoseconds

SCHEDULE = [(256 << row, 4000000 >> row) for row in range(9)]


def read_report(path):
    rows, current = {}, None
    with open(path, newline="") as stream:
        for line in stream:
            line = line.rstrip("\r\n")
            if line.startswith("BufferSize="):
                current = rows.setdefault(int(line.split("=")[1]), [])
            elif line.startswith("NumThread="):
                current.append(int(line.split("\t")[2]))
    return rows


def main(bench_path, report_path):
    costs = medians(bench_path)
    lock = nanoseconds(costs["LockPair/layer"])
    yield_ = nanoseconds(costs["Yield/layer"])
    rows = read_report(report_path)

    print("| BufferSize | PassCount | lock pair (ns) | pass (ns) | yield (ns) | model (ms) "
          "| `Elapsed(1)` (ms) | difference |")
    print("|---:|---:|---:|---:|---:|---:|---:|---:|")
    for size, passes in SCHEDULE:
        if not rows.get(size):
            continue
        pass_ = nanoseconds(costs["Pass/{}/layer".format(size)])
        model = passes * (lock + pass_ + yield_) / 1e6
        measured = rows[size][0]
        print("| {} | {:,} | {:.1f} | {:.0f} | {:.0f} | {:.0f} | {} | {:+.0f} ms ({:+.0f} %) |".format(
            size, passes, lock, pass_, yield_, model, measured, measured - model,
            100 * (measured - model) / model))

    print()
    print("| BufferSize | " + " | ".join("N={}".format(n) for n in range(2, 9)) + " |")
    print("|---:|" + "---:|" * 7)
    for size, passes in SCHEDULE:
        cells = rows.get(size, [])
        if not cells:
            continue
        extra = []
        for n in range(2, 9):
            if len(cells) >= n:
                extra.append("{:+.0f}".format((cells[n - 1] - n * cells[0]) * 1e6 / (n * passes)))
            else:
                extra.append("-")
        print("| {} | {} |".format(size, " | ".join(extra)))


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])

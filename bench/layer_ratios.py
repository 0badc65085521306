#!/usr/bin/env python3
"""Reads lockbench-layer-bench JSON (run with --benchmark_repetitions) and
prints a Markdown table of the median real times and the layer/raw ratio per
pair. Throughput is derived from the same real time (never from CPU time).

  ./build/lockbench-layer-bench --benchmark_repetitions=7 --benchmark_min_time=0.3 \\
    --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true \\
    --benchmark_format=json > bench.json
  python3 bench/layer_ratios.py bench.json
"""
import json
import sys


def medians(path):
    with open(path) as stream:
        runs = json.load(stream)["benchmarks"]
    return {run["run_name"]: run for run in runs if run.get("aggregate_name") == "median"}


def nanoseconds(run):
    scale = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}[run.get("time_unit", "ns")]
    return run["real_time"] * scale


def main(path):
    found = medians(path)
    pairs = sorted({name.rsplit("/", 1)[0] for name in found},
                   key=lambda name: [int(p) if p.isdigit() else p for p in name.split("/")])
    worst = 0.0
    print("| operation | layer (ns) | raw (ns) | layer/raw |")
    print("|---|---:|---:|---:|")
    for pair in pairs:
        layer, raw = found.get(pair + "/layer"), found.get(pair + "/raw")
        if layer is None or raw is None:
            continue
        ratio = nanoseconds(layer) / nanoseconds(raw)
        worst = max(worst, ratio)
        extra = ""
        if pair.startswith("Pass/"):
            size = int(pair.split("/")[1])
            extra = " ({:.2f} / {:.2f} G increments/s)".format(
                size / nanoseconds(layer), size / nanoseconds(raw))
        print("| {}{} | {:.1f} | {:.1f} | {:.3f} |".format(
            pair, extra, nanoseconds(layer), nanoseconds(raw), ratio))
    print("\nlargest layer/raw ratio: {:.3f}".format(worst))


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "/dev/stdin")

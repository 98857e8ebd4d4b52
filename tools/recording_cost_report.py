#!/usr/bin/env python3
"""Turns the recording-cost benchmarks' JSON (plain-*.json and recorded-*.json in one folder)
into docs/performance.md's table of what recording costs, checks the targets against it, and
exits 1 when one is missed. Times are the medians of all repetitions of each binary.

usage: recording_cost_report.py FOLDER
Exit status: 0 every target met; 1 a target missed or a benchmark failed; 2 a bad argument, a
folder that is missing or holds no runs of one binary, or a file that cannot be read as JSON."""

import glob
import os
import statistics
import sys
from collections import defaultdict

from report_input import fail_input, read_json

WORLDS = [("SteadyState", "steady state"), ("FirstContact", "first contact")]
PEDS = [64, 1024]
MAX_NS_PER_HOST_CALL = 150.0
SCALE = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}


def load(folder, binary):
    runs = defaultdict(list)
    context = {}
    paths = sorted(glob.glob(os.path.join(glob.escape(folder), f"{binary}-*.json")))
    if not paths:
        fail_input(folder, f"holds no {binary}-*.json: the {binary} binary's runs are missing")
    for path in paths:
        data = read_json(path)
        context = data.get("context", context)
        for b in data["benchmarks"]:
            if b.get("error_occurred"):
                sys.exit(f"{path}: {b['name']} failed: {b.get('error_message')}")
            if b.get("run_type") == "iteration":
                runs[b["run_name"]].append(b)
    results = {}
    for name, reps in runs.items():
        results[name] = {
            "ns": statistics.median(r["real_time"] * SCALE[r["time_unit"]] for r in reps),
            "host_calls": reps[0]["host_calls_per_tick"],
            "allocs": max(r["allocs_per_tick"] for r in reps),
            "bytes": statistics.median(r["trace_bytes_per_tick"] for r in reps),
            "repetitions": len(reps),
        }
    return context, results


def main(folder):
    if not os.path.exists(folder):
        fail_input(folder, "no such folder")
    if not os.path.isdir(folder):
        fail_input(folder, "not a folder")
    context, plain = load(folder, "plain")
    _, recorded = load(folder, "recorded")
    missed = []
    lines = []
    out = lines.append
    reps = min((r["repetitions"] for r in list(plain.values()) + list(recorded.values())),
               default=0)
    out(f"Median of {reps} repetitions of each binary, run in turns; "
        f"{context.get('num_cpus', '?')} CPUs at {context.get('mhz_per_cpu', '?')} MHz.")
    out("")
    out("| world | N | host calls / tick | plain µs / tick | recorded µs / tick "
        "| recording ns / host call | trace KiB / tick | allocs / tick (plain, recorded) |")
    out("|---|---:|---:|---:|---:|---:|---:|---:|")
    for world, label in WORLDS:
        for n in PEDS:
            name = f"BM_Recording{world}/{n}"
            p, r = plain.get(name), recorded.get(name)
            if p is None or r is None:
                missed.append(f"{name} did not run in both binaries")
                continue
            own = (r["ns"] - p["ns"]) / r["host_calls"]
            out(f"| {label} | {n} | {r['host_calls']:.0f} | {p['ns'] / 1e3:.1f} "
                f"| {r['ns'] / 1e3:.1f} | {own:.1f} | {r['bytes'] / 1024:.1f} "
                f"| {p['allocs']:g}, {r['allocs']:g} |")
            if own > MAX_NS_PER_HOST_CALL:
                missed.append(f"{label} N={n}: {own:.1f} ns per host call > "
                              f"{MAX_NS_PER_HOST_CALL:g}")
            if r["allocs"] != p["allocs"]:
                missed.append(f"{label} N={n}: recording allocates {r['allocs']:g} a tick, "
                              f"the plain plugin {p['allocs']:g}")
    print("\n".join(lines))
    if missed:
        print("\ntargets missed:\n  " + "\n  ".join(missed))
        return 1
    print(f"\nTargets met: at most {MAX_NS_PER_HOST_CALL:g} ns per host call, and no "
          "allocation beyond the plain plugin's.")
    return 0


if __name__ == "__main__":
    if len(sys.argv) != 2:
        fail_input("arguments",
                   "usage: recording_cost_report.py <folder of plain-*.json and recorded-*.json>")
    sys.exit(main(sys.argv[1]))

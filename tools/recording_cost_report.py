#!/usr/bin/env python3
"""Turns the recording-cost benchmarks' JSON (plain-*.json, recorded-*.json and writer-*.json in one
folder) into docs/performance.md's tables of what recording costs, checks the targets against
them, and exits 1 when one is missed. Frame times are the medians of all repetitions of each
binary, with the spread of the rounds' own medians beside them.

usage: recording_cost_report.py FOLDER
Exit status: 0 every target met; 1 a target missed or a benchmark failed; 2 a bad argument, a
folder that is missing or holds no runs of one binary, or a file that cannot be read as JSON."""

import glob
import os
import statistics
import sys
from collections import defaultdict

from report_input import fail_input, read_json

WORLDS = [("SteadyState", "steady state"), ("Churn", "churn"), ("FirstContact", "first contact")]
PEDS = [64, 1024]
QUIET, BUSY = 16, 64  # the read-me's quiet area and busy town: peds around, armed, at 60 fps
MAX_NS_PER_HOST_CALL = 15.0
MAX_BYTES_PER_HOST_CALL = {"SteadyState": 0.5, "Churn": 2.0, "FirstContact": 2.0}
SIZE_CAP = 256 << 20
FRAMES_PER_HOUR = 60 * 3600
SCALE = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}


def runs_of(folder, prefix):
    paths = sorted(glob.glob(os.path.join(glob.escape(folder), f"{prefix}-*.json")))
    if not paths:
        fail_input(folder, f"holds no {prefix}-*.json: the {prefix} runs are missing")
    context = {}
    rounds = []
    for path in paths:
        data = read_json(path)
        context = data.get("context", context)
        runs = defaultdict(list)
        for b in data["benchmarks"]:
            if b.get("error_occurred"):
                sys.exit(f"{path}: {b['name']} failed: {b.get('error_message')}")
            if b.get("run_type") == "iteration":
                runs[b["run_name"]].append(b)
        rounds.append(runs)
    return context, rounds


def ns(run, field="real_time"):
    return run[field] * SCALE[run["time_unit"]]


def frame_figures(plain_rounds, recorded_rounds):
    """Per benchmark: the pooled medians of both binaries and the range of the rounds' own."""
    figures = {}
    names = set().union(*(r.keys() for r in recorded_rounds))
    for name in names:
        pooled = {"plain": [], "recorded": []}
        own_by_round = []
        own_cpu_by_round = []
        host_calls = None
        for plain, recorded in zip(plain_rounds, recorded_rounds):
            if name not in plain or name not in recorded:
                continue
            host_calls = recorded[name][0]["host_calls_per_tick"]
            pooled["plain"] += plain[name]
            pooled["recorded"] += recorded[name]
            own_by_round.append((statistics.median(ns(r) for r in recorded[name]) -
                                 statistics.median(ns(r) for r in plain[name])) / host_calls)
            own_cpu_by_round.append((statistics.median(ns(r, "cpu_time") for r in recorded[name]) -
                                     statistics.median(ns(r, "cpu_time") for r in plain[name])) /
                                    host_calls)
        if not own_by_round:
            continue
        p, r = pooled["plain"], pooled["recorded"]
        figures[name] = {
            "host_calls": host_calls,
            "plain_ns": statistics.median(ns(x) for x in p),
            "recorded_ns": statistics.median(ns(x) for x in r),
            "own": (statistics.median(ns(x) for x in r) - statistics.median(ns(x) for x in p)) /
                   host_calls,
            "own_cpu": (statistics.median(ns(x, "cpu_time") for x in r) -
                        statistics.median(ns(x, "cpu_time") for x in p)) / host_calls,
            "own_range": (min(own_by_round), max(own_by_round)),
            "own_cpu_range": (min(own_cpu_by_round), max(own_cpu_by_round)),
            "bytes_per_tick": statistics.median(x["trace_bytes_per_tick"] for x in r),
            "bytes_per_host_call": statistics.median(x["trace_bytes_per_host_call"] for x in r),
            "allocs": (max(x["allocs_per_tick"] for x in p), max(x["allocs_per_tick"] for x in r)),
            "repetitions": min(len(p), len(r)),
            "rounds": len(own_by_round),
        }
    return figures


def writer_figures(writer_rounds):
    runs = defaultdict(list)
    for runs_of_round in writer_rounds:
        for name, reps in runs_of_round.items():
            runs[name] += reps
    figures = {}
    for name, reps in runs.items():
        calls = reps[0]["host_calls_per_iteration"]
        figures[name] = {
            "ns": statistics.median(ns(r) for r in reps) / calls,
            "bytes": statistics.median(r.get("bytes_per_host_call", 0.0) for r in reps),
            "ratio": statistics.median(r.get("ratio", 0.0) for r in reps),
        }
    return figures


def hours(bytes_per_tick):
    return SIZE_CAP / (bytes_per_tick * FRAMES_PER_HOUR)


def main(folder):
    if not os.path.exists(folder):
        fail_input(folder, "no such folder")
    if not os.path.isdir(folder):
        fail_input(folder, "not a folder")
    context, plain_rounds = runs_of(folder, "plain")
    _, recorded_rounds = runs_of(folder, "recorded")
    _, writer_rounds = runs_of(folder, "writer")
    frame = frame_figures(plain_rounds, recorded_rounds)
    writer = writer_figures(writer_rounds)
    missed = []
    lines = []
    out = lines.append
    reps = min((f["repetitions"] for f in frame.values()), default=0)
    rounds = min((f["rounds"] for f in frame.values()), default=0)
    out(f"Median of {reps} repetitions of each binary, run in turns over {rounds} rounds; "
        f"{context.get('num_cpus', '?')} CPUs at {context.get('mhz_per_cpu', '?')} MHz. "
        "In brackets, the least and the most of the rounds' own medians.")
    out("")
    out("| world | N | host calls / tick | plain µs / tick | recorded µs / tick "
        "| recording ns / host call | the same in CPU time | trace bytes / tick "
        "| trace bytes / host call | allocs / tick (plain, recorded) |")
    out("|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|")
    for world, label in WORLDS:
        for n in ([QUIET] if world == "SteadyState" else []) + PEDS:
            name = f"BM_Recording{world}/{n}"
            f = frame.get(name)
            if f is None:
                if n in PEDS:
                    missed.append(f"{name} did not run in both binaries")
                continue
            low, high = f["own_range"]
            low_cpu, high_cpu = f["own_cpu_range"]
            out(f"| {label} | {n} | {f['host_calls']:.0f} | {f['plain_ns'] / 1e3:.1f} "
                f"| {f['recorded_ns'] / 1e3:.1f} | {f['own']:.1f} ({low:.1f} to {high:.1f}) "
                f"| {f['own_cpu']:.1f} ({low_cpu:.1f} to {high_cpu:.1f}) "
                f"| {f['bytes_per_tick']:.0f} | {f['bytes_per_host_call']:.2f} "
                f"| {f['allocs'][0]:g}, {f['allocs'][1]:g} |")
            if n not in PEDS:
                continue
            if f["own"] > MAX_NS_PER_HOST_CALL:
                missed.append(f"{label} N={n}: {f['own']:.1f} ns per host call in the frame > "
                              f"{MAX_NS_PER_HOST_CALL:g}")
            if f["bytes_per_host_call"] > MAX_BYTES_PER_HOST_CALL[world]:
                missed.append(f"{label} N={n}: {f['bytes_per_host_call']:.2f} bytes of file per "
                              f"host call > {MAX_BYTES_PER_HOST_CALL[world]:g}")
            if f["allocs"][1] != f["allocs"][0]:
                missed.append(f"{label} N={n}: recording allocates {f['allocs'][1]:g} a tick, "
                              f"the plain plugin {f['allocs'][0]:g}")
    out("")
    out("The writer's own work, on its thread, per host call of the ticks it writes: the lines, "
        "then the lines compressed (zstd at level 1 with a 1 MiB window, what the recording writes; "
        "zlib's gzip at level 1 beside it), a point every 60 ticks.")
    out("")
    out("| world | N | lines ns | gzip ns | gzip bytes (ratio) | zstd ns | zstd bytes (ratio) |")
    out("|---|---:|---:|---:|---:|---:|---:|")
    for world, label in WORLDS:
        for n in PEDS:
            names = [f"BM_Writer{kind}{world}/{n}" for kind in ("Lines", "Gzip", "Zstd")]
            if any(x not in writer for x in names):
                missed.append(f"the writer's benchmarks of {label} N={n} did not run")
                continue
            lines_, gz, zs = (writer[x] for x in names)
            out(f"| {label} | {n} | {lines_['ns']:.1f} | {gz['ns']:.1f} "
                f"| {gz['bytes']:.2f} ({gz['ratio']:.1f}) | {zs['ns']:.1f} "
                f"| {zs['bytes']:.2f} ({zs['ratio']:.1f}) |")
    for n, what in ((QUIET, "a quiet area"), (BUSY, "a busy town")):
        f = frame.get(f"BM_RecordingSteadyState/{n}")
        if f is not None:
            out("")
            out(f"{what.capitalize()}, {n} armed peds at 60 frames a second: "
                f"{f['bytes_per_tick'] * FRAMES_PER_HOUR / 1e6:.0f} MB an hour, "
                f"{hours(f['bytes_per_tick']):.1f} hours to the cap of 256 MiB.")
    print("\n".join(lines))
    if missed:
        print("\ntargets missed:\n  " + "\n  ".join(missed))
        return 1
    print(f"\nTargets met: at most {MAX_NS_PER_HOST_CALL:g} ns per host call in the frame, at most "
          "0.5 bytes of file per host call in steady state and 2 in churn and first contact, and "
          "no allocation beyond the plain plugin's.")
    return 0


if __name__ == "__main__":
    if len(sys.argv) != 2:
        fail_input("arguments", "usage: recording_cost_report.py <folder of plain-*.json, "
                   "recorded-*.json and writer-*.json>")
    sys.exit(main(sys.argv[1]))

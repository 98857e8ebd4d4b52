#!/usr/bin/env python3
"""Turns the per-tick benchmarks' JSON into the tables of docs/performance.md, checks the targets
against them, and exits 1 when one is missed. Times are the medians of the repetitions.

usage: bench_report.py RESULTS.json [--counts COUNTS.json] [--wine WINE_RESULTS.json]
COUNTS.json is instruction_report.py's, whose figures stand beside the times; WINE_RESULTS.json
is twinholster_wine_bench's, the shipped file against its floor under Wine.
Exit status: 0 every target met; 1 a target missed or a benchmark failed; 2 a bad argument, or
an input file that is missing or cannot be read as JSON."""

import math
import statistics
import sys
from collections import defaultdict

from report_input import fail_input, read_json

WORLDS = [
    ("SteadyState", "steady state", "Steady state: N peds listed, tracked and armed"),
    ("Churn", "churn", "Churn: a tenth of the peds die and are replaced every tick"),
    ("FirstContact", "first contact",
     "First contact: N new peds, 8 components each, belt last, armed in one tick"),
]
PEDS = [16, 64, 256, 1024]
MAX_RATIO = 1.20  # plugin / floor, steady state and churn, native and under Wine
MAX_GROWTH = 1.30  # time per ped at N = 1024 over N = 64
MAX_WINE_ARMING_RATIO = 1.05  # plugin / floor under Wine, churn and first contact


def load(path):
    data = read_json(path)
    runs = defaultdict(list)
    fits = {}
    for b in data["benchmarks"]:
        if b.get("error_occurred"):
            sys.exit(f"{b['name']} failed: {b.get('error_message')}")
        if b.get("run_type") == "iteration":
            runs[b["run_name"]].append(b)
        elif b.get("aggregate_name") == "BigO":
            fits.setdefault(b["run_name"], {}).update(
                coefficient=b["real_coefficient"], big_o=b["big_o"])
        elif b.get("aggregate_name") == "RMS":
            fits.setdefault(b["run_name"], {})["rms"] = b["rms"]
    scale = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}
    results = {}
    for name, reps in runs.items():
        results[name] = {
            "ns": statistics.median(r["real_time"] * scale[r["time_unit"]] for r in reps),
            "natives": reps[0].get("natives_per_tick", math.nan),
            "allocs": max(r.get("allocs_per_tick", math.nan) for r in reps),
            "repetitions": len(reps),
        }
    return data.get("context", {}), results, fits


def load_counts(path):
    if path is None:
        return {}
    return {(c["world"], c["peds"]): c for c in read_json(path)}


def main(path, counts_path=None, wine_path=None):
    context, results, fits = load(path)
    counts = load_counts(counts_path)
    missed = []
    lines = []
    out = lines.append
    cpus = context.get("num_cpus", "?")
    mhz = context.get("mhz_per_cpu", "?")
    reps = max((r["repetitions"] for r in results.values()), default=0)
    out(f"Median of {reps} interleaved repetitions; {cpus} CPUs at {mhz} MHz; "
        f"times per tick in µs.")
    out("")
    for world, _, title in WORLDS:
        out(f"**{title}**")
        out("")
        counted = " | plugin instr / tick | floor instr / tick | own instr / ped" if counts else ""
        out("| N | plugin µs | floor µs | plugin / floor | natives / tick "
            f"| plugin's own ns / native | plugin ns / ped | allocs / tick{counted} |")
        out("|---:|---:|---:|---:|---:|---:|---:|---:|" + ("---:|---:|---:|" if counts else ""))
        for n in PEDS:
            plugin = results.get(f"BM_{world}/{n}")
            floor = results.get(f"BM_{world}Floor/{n}")
            if plugin is None or floor is None:
                missed.append(f"BM_{world}/{n} or its floor did not run")
                continue
            ratio = plugin["ns"] / floor["ns"]
            own = (plugin["ns"] - floor["ns"]) / plugin["natives"]
            count = counts.get((world, n))
            beside = (f" {count['plugin_per_tick']:.0f} | {count['floor_per_tick']:.0f} "
                      f"| {count['own_per_ped']:.1f} |" if count else " - | - | - |" if counts else "")
            out(f"| {n} | {plugin['ns'] / 1e3:.2f} | {floor['ns'] / 1e3:.2f} | {ratio:.3f} "
                f"| {plugin['natives']:.0f} | {own:.2f} | {plugin['ns'] / n:.1f} "
                f"| {plugin['allocs']:g} |{beside}")
            if world != "FirstContact" and ratio > MAX_RATIO:
                missed.append(f"{world} N={n}: plugin / floor {ratio:.3f} > {MAX_RATIO}")
            # The benchmark weapons' names fit an arming's buffer: no world allocates.
            if plugin["allocs"] != 0:
                missed.append(f"{world} N={n}: {plugin['allocs']:g} allocations a tick")
        small, large = results.get(f"BM_{world}/64"), results.get(f"BM_{world}/1024")
        fit = fits.get(f"BM_{world}", {})
        if small and large:
            growth = (large["ns"] / 1024) / (small["ns"] / 64)
            out("")
            out(f"Time per ped at N = 1024 over N = 64: {growth:.2f}. Fit: "
                f"{fit.get('coefficient', math.nan):.1f} ns × {fit.get('big_o', '?')}, "
                f"RMS {100 * fit.get('rms', math.nan):.0f} %.")
            if growth > MAX_GROWTH:
                missed.append(f"{world}: time per ped grows {growth:.2f}× from N=64 to 1024")
        out("")

    spans = []
    for world, label, _ in WORLDS:
        floors = [results[f"BM_{world}Floor/{n}"] for n in PEDS if f"BM_{world}Floor/{n}" in results]
        per_native = [floor["ns"] / floor["natives"] for floor in floors]
        if per_native:
            spans.append(f"{label} {min(per_native):.0f} to {max(per_native):.0f} ns")
    if spans:
        out("The simulated host's time per native call, from the floors: " + ", ".join(spans) + ".")
        out("")

    change, churn_floor = results.get("BM_ChurnChangeOnly/1024"), results.get("BM_ChurnFloor/1024")
    if change and churn_floor:
        out(f"The churn world's own change before each tick, inside both churn loops, takes "
            f"{change['ns'] / 1e3:.2f} µs at N = 1024: "
            f"{100 * change['ns'] / churn_floor['ns']:.1f} % of the floor's tick.")
        out("")

    if wine_path:
        wine_report(wine_path, out, missed)

    print("\n".join(lines))
    if missed:
        print("Targets missed:\n  " + "\n  ".join(missed), file=sys.stderr)
        return 1
    print("Every target met.", file=sys.stderr)
    return 0


def wine_report(path, out, missed):
    """The shipped file against its floor under Wine: medians of the repetitions, and the median
    of the ratios of the pairs, each pair played one right after the other."""
    data = read_json(path)
    times = defaultdict(list)
    pairs = defaultdict(dict)
    for r in data["runs"]:
        times[(r["world"], r["peds"], r["subject"])].append(r["ns_per_tick"])
        pairs[(r["world"], r["peds"], r["repetition"])][r["subject"]] = r["ns_per_tick"]
    names = statistics.median(data["arming_names_ns"]) if data["arming_names_ns"] else math.nan
    peds = sorted({r["peds"] for r in data["runs"]})
    reps = max((len(v) for v in times.values()), default=0)
    out(f"**twinholster.asi under Wine against its floor DLL** (median of {reps} pairs, "
        f"interleaved; times per tick in µs)")
    out("")
    out("| world | N | plugin µs | floor µs | plugin / floor | plugin's own ns / ped |")
    out("|---|---:|---:|---:|---:|---:|")
    first_contact_own = {}
    for world, label, _ in WORLDS:
        for n in peds:
            plugin = times.get((world, n, "plugin"))
            floor = times.get((world, n, "floor"))
            if not plugin or not floor:
                missed.append(f"Wine: {world}/{n} or its floor did not run")
                continue
            ratio = statistics.median(
                p["plugin"] / p["floor"] for (w, m, _), p in pairs.items()
                if w == world and m == n and len(p) == 2)
            p_ns, f_ns = statistics.median(plugin), statistics.median(floor)
            own = (p_ns - f_ns) / n
            if world == "FirstContact":
                first_contact_own[n] = own
            out(f"| {label} | {n} | {p_ns / 1e3:.1f} | {f_ns / 1e3:.1f} | {ratio:.3f} "
                f"| {own:.0f} |")
            most = MAX_RATIO if world == "SteadyState" else MAX_WINE_ARMING_RATIO
            if ratio > most:
                missed.append(f"Wine {world} N={n}: plugin / floor {ratio:.3f} > {most}")
    out("")
    if first_contact_own:
        shares = ", ".join(f"{100 * names / own:.0f} % at N = {n}"
                           for n, own in sorted(first_contact_own.items()) if own > 0)
        out(f"The two name strings of one arming, made and released on their own in the same "
            f"process: {names:.0f} ns (median of {len(data['arming_names_ns'])}); of the "
            f"plugin's own time per armed ped in first contact: {shares}.")
        out("")


if __name__ == "__main__":
    args = sys.argv[1:]
    options = {}
    for flag in ("--counts", "--wine"):
        if flag in args:
            at = args.index(flag)
            if at + 1 >= len(args):
                fail_input(flag, "needs a file")
            options[flag] = args[at + 1]
            del args[at:at + 2]
    if len(args) != 1:
        fail_input("arguments", "usage: bench_report.py RESULTS.json [--counts COUNTS.json] "
                   "[--wine WINE_RESULTS.json]")
    sys.exit(main(args[0], options.get("--counts"), options.get("--wine")))

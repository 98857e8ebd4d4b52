#!/usr/bin/env python3
"""Reads the callgrind dumps of twinholster_count's runs, prints the instructions per tick of each
world and N, plugin and floor, and the plugin's own instructions per ped; exits 1 when a figure
exceeds its budget in bench/instruction_budgets.json or when two runs disagree by more than 0.1 %.

usage: instruction_report.py BUDGETS.json RUN_DIR... [--json OUT]
Each RUN_DIR holds the dumps of one run (callgrind.out.*) and its measurements.json.
Exit status: 0 within budget, 1 over budget or runs that disagree, 2 unreadable input."""

import glob
import json
import os
import sys

from report_input import fail_input, read_json

WORLDS = [
    ("SteadyState", "steady state", "per ped"),
    ("Churn", "churn", "per listed ped"),
    ("FirstContact", "first contact", "per armed ped"),
]
MOST_DISAGREEMENT = 0.001  # between two runs, relative
REQUEST = "desc: Trigger: Client Request: "  # how a dump names the label it was taken under


def read_dump(path):
    """The label a dump was taken under and the instructions it holds, or None for a dump that
    no client request took (callgrind's own at exit)."""
    label = None
    total = None
    with open(path, errors="replace") as f:
        for line in f:
            if line.startswith(REQUEST):
                label = line[len(REQUEST):].strip()
            elif line.startswith("summary: "):
                try:
                    total = int(line.split()[1])
                except (IndexError, ValueError):
                    fail_input(path, f"unreadable summary line '{line.strip()}'")
            elif line.startswith("fn=") or line.startswith("fl="):
                break  # the header is over
    if label is None:
        return None
    if total is None:
        fail_input(path, "no summary line")
    return label, total


def read_run(directory):
    """Measurements of one run, each with its instructions per tick."""
    path = os.path.join(directory, "measurements.json")
    measurements = read_json(path)
    totals = {}
    for dump in glob.glob(os.path.join(directory, "callgrind.out.*")):
        found = read_dump(dump)
        if found:
            totals[found[0]] = found[1]
    run = {}
    for m in measurements:
        if m["label"] not in totals:
            fail_input(directory, f"no callgrind dump for {m['label']}")
        peds = None if m["subject"] == "names" else m["peds"]
        run[(m["world"], peds, m["subject"])] = dict(
            m, per_tick=totals[m["label"]] / m["ticks"])
    return run


def main(args):
    out_json = None
    if "--json" in args:
        at = args.index("--json")
        if at + 1 >= len(args):
            fail_input("--json", "needs a file")
        out_json = args[at + 1]
        del args[at:at + 2]
    if len(args) < 2:
        fail_input("arguments", "usage: instruction_report.py BUDGETS.json RUN_DIR... [--json OUT]")
    budgets = read_json(args[0])
    runs = [read_run(d) for d in args[1:]]
    first = runs[0]

    missed = []
    for other, directory in zip(runs[1:], args[2:]):
        for key, m in first.items():
            o = other.get(key)
            if o is None:
                missed.append(f"{directory} lacks {m['label']}")
            elif abs(o["per_tick"] - m["per_tick"]) > MOST_DISAGREEMENT * m["per_tick"]:
                missed.append(f"{m['label']}: {m['per_tick']:.1f} and {o['per_tick']:.1f} "
                              f"instructions a tick in two runs")

    counts = []
    ticks = max(m["ticks"] for m in first.values())
    print(f"Instructions per tick, counted by callgrind over {ticks} ticks; "
          f"{len(runs)} run(s){' agreeing within 0.1 %' if len(runs) > 1 else ''}.")
    print()
    names = first.get(("ArmingNames", None, "names"))
    names_per_arming = names["per_tick"] / names["peds"] if names else None
    for world, label, per in WORLDS:
        budget = budgets.get(world, {}).get("budget")
        if budget is None:
            fail_input(args[0], f"no budget for {world}")
        peds = sorted(n for (w, n, s) in first if w == world and s == "plugin")
        if not peds:
            continue
        print(f"**{label}** (budget: {budget:g} own instructions {per})")
        print()
        print("| N | plugin instr / tick | floor instr / tick | natives / tick "
              f"| plugin's own instr {per} |")
        print("|---:|---:|---:|---:|---:|")
        for n in peds:
            plugin, floor = first[(world, n, "plugin")], first.get((world, n, "floor"))
            if floor is None:
                fail_input(args[1], f"no floor for {plugin['label']}")
            own = (plugin["per_tick"] - floor["per_tick"]) / n
            print(f"| {n} | {plugin['per_tick']:.0f} | {floor['per_tick']:.0f} "
                  f"| {plugin['natives_per_tick']} | {own:.1f} |")
            counts.append({"world": world, "peds": n, "plugin_per_tick": plugin["per_tick"],
                           "floor_per_tick": floor["per_tick"], "own_per_ped": own,
                           "budget": budget, "arming_names": names_per_arming})
            if own > budget:
                missed.append(f"{label} N={n}: {own:.1f} own instructions {per}, "
                              f"over the budget of {budget:g}")
        print()
    if names_per_arming is not None:
        print(f"The two name strings of one arming, made and released on their own: "
              f"{names_per_arming:.0f} instructions.")
        print()

    if out_json:
        with open(out_json, "w") as f:
            json.dump(counts, f, indent=2)
    if missed:
        print("Instruction budget missed:\n  " + "\n  ".join(missed), file=sys.stderr)
        return 1
    print("Every instruction budget met.", file=sys.stderr)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

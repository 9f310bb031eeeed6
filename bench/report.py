"""Prints bench/run's measurements as Markdown: one table of times, speeds,
ratios against cp, the I/O floor, the yardstick and awk, and peak memory;
the targets met or missed, the instructions per triangle and the system
calls of one run.

    python3 bench/report.py WORKDIR COMMIT TIMER

WORKDIR is bench/run's folder of results: results.tsv (scene, bytes,
triangles, command, median seconds, peak KiB; a scene is a size such as 20M,
or a shape and a size such as long-names/20M), rounds.tsv (scene, round,
command, seconds: every timed run, from which the ratios of two commands are
taken round by round), and when measured callgrind.out,
callgrind-yardstick.out, annotate.txt, strace-null.txt, strace-tmux.txt and
notes.txt.
"""

import os
import re
import statistics
import sys
from collections import OrderedDict

sys.dont_write_bytecode = True  # no __pycache__ beside the sources
from syscalls import census  # noqa: E402

COMMANDS = OrderedDict([
    ("cat", "`cat scene.pov > /dev/null`"),
    ("cp", "`cp scene.pov copy.pov`"),
    ("floor", "I/O floor `io_floor … > log`"),
    ("floor-mib", "I/O floor in 1 MiB calls"),
    ("yardstick", "yardstick `yardstick scene > log`"),
    ("awk", "`mawk -f bench/facetup.awk`"),
    ("null", "`facetup scene > /dev/null`"),
    ("file", "`facetup scene > log`"),
    ("tmux", "`facetup scene` in tmux 80x25"),
])

SHAPES = {"long-names": "250–700-byte names", "long-fields": "20 KB fields"}
FACETUP = ("null", "file", "tmux")

# What the converter is meant to reach: redirected to a file against the I/O
# floor (on the typical scenes) and awk (on the large typical scene and on the
# two hard shapes), in the pane against redirected to a file, memory,
# instructions.
AT_LEAST_FLOOR = 0.50
AT_LEAST_AWK = 10
SHAPE_AT_LEAST_AWK = 5
PANE_AT_MOST = 1.1
MEMORY_SPREAD = 0.10
MEMORY_KIB = 8192
INSTRUCTIONS = 450


def read_scenes(path, rounds_path):
    scenes = OrderedDict()
    for line in open(path):
        key, nbytes, triangles, name, seconds, peak = line.rstrip("\n").split("\t")
        shape = key.split("/")[0] if "/" in key else "typical"
        scene = scenes.setdefault(key, {"bytes": int(nbytes), "triangles": int(triangles), "shape": shape, "rows": {},
                                        "rounds": {}})
        scene["rows"][name] = (float(seconds), int(peak or 0))
    for line in open(rounds_path):
        key, round_number, name, seconds = line.rstrip("\n").split("\t")
        scenes[key]["rounds"].setdefault(int(round_number), {})[name] = float(seconds)
    return list(scenes.values())


# The median and the quartiles of a peer's time over this command's, taken
# round by round, or None where the peer was not run.
def ratio_spread(scene, peer, name):
    ratios = [r[peer] / r[name] for r in scene["rounds"].values() if peer in r and name in r and r[name] > 0]
    if not ratios:
        return None
    if len(ratios) == 1:
        return ratios[0], ratios[0], ratios[0]
    low, middle, high = statistics.quantiles(ratios, n=4, method="inclusive")
    return middle, low, high


def spread_text(spread, form):
    if spread is None:
        return ""
    return (form + " (" + form + "–" + form + ")") % spread


def size_label(nbytes):
    return "%.0f MB" % (nbytes / 1e6) if nbytes < 1e9 else "%.2f GB" % (nbytes / 1e9)


def scene_label(scene):
    label = size_label(scene["bytes"])
    return label if scene["shape"] == "typical" else "%s, %s" % (label, SHAPES.get(scene["shape"], scene["shape"]))


def verdict(ok):
    return "met" if ok else "**not met**"


# Comparisons with a target that a ratio lying on it by decimal arithmetic
# (0.01 / 0.025) meets, though its binary form falls a hair short.
def at_least(value, target):
    return value >= target * (1 - 1e-9)


def at_most(value, target):
    return value <= target * (1 + 1e-9)


def print_times(scenes):
    print("| Scene | Command | Time (s) | MB/s | × cp | × floor | × yardstick | × awk | Peak memory (KiB) |")
    print("|---|---|---:|---:|---:|---:|---:|---:|---:|")
    for scene in scenes:
        rows = scene["rows"]
        for name, label in COMMANDS.items():
            if name not in rows:
                continue
            seconds, peak = rows[name]
            print("| %s | %s | %.3f | %.0f | %s | %s | %s | %s | %d |" % (
                scene_label(scene), label, seconds, scene["bytes"] / 1e6 / seconds,
                spread_text(ratio_spread(scene, "cp", name), "%.2f"),
                spread_text(ratio_spread(scene, "floor", name), "%.2f"),
                spread_text(ratio_spread(scene, "yardstick", name), "%.2f"),
                spread_text(ratio_spread(scene, "awk", name), "%.1f"), peak))
    print()


def print_target(text, spread, form, ok):
    print("| %s | %s × | %s |" % (text, spread_text(spread, form), verdict(ok(spread[0]))))


def print_targets(scenes, per_triangle):
    print("| Target | Measured | |")
    print("|---|---|---|")
    typical = [s for s in scenes if s["shape"] == "typical"]
    for scene in typical:
        label = scene_label(scene)
        print_target("`> log` ≥ %g × floor (%s)" % (AT_LEAST_FLOOR, label), ratio_spread(scene, "floor", "file"),
                     "%.2f", lambda v: at_least(v, AT_LEAST_FLOOR))
        if scene is typical[-1]:
            print_target("`> log` ≥ %g × awk (%s)" % (AT_LEAST_AWK, label), ratio_spread(scene, "awk", "file"),
                         "%.1f", lambda v: at_least(v, AT_LEAST_AWK))
        # The pane's time over the file's, round by round.
        print_target("tmux ≤ %g × `> log` (%s)" % (PANE_AT_MOST, label), ratio_spread(scene, "tmux", "file"),
                     "%.2f", lambda v: at_most(v, PANE_AT_MOST))
    for scene in scenes:
        if scene["shape"] == "typical":
            continue
        print_target("`> log` ≥ %g × awk (%s)" % (SHAPE_AT_LEAST_AWK, scene_label(scene)),
                     ratio_spread(scene, "awk", "file"), "%.1f", lambda v: at_least(v, SHAPE_AT_LEAST_AWK))
    small, large = typical[0], typical[-1]
    for name in FACETUP:
        a, b = small["rows"][name][1], large["rows"][name][1]
        spread = abs(b - a) / min(a, b) if min(a, b) else float("inf")
        print("| peak memory %s, %s vs %s, within %d %% | %d vs %d KiB (%+.1f %%) | %s |" % (
            COMMANDS[name], size_label(small["bytes"]), size_label(large["bytes"]), 100 * MEMORY_SPREAD,
            a, b, 100 * (b - a) / a if a else 0, verdict(at_most(spread, MEMORY_SPREAD))))
    peaks = [s["rows"][name][1] for s in scenes for name in FACETUP if name in s["rows"]]
    print("| peak memory < %d MiB | at most %d KiB | %s |" % (
        MEMORY_KIB // 1024, max(peaks), verdict(max(peaks) < MEMORY_KIB)))
    if per_triangle is not None:
        print("| instructions per triangle ≤ %d (%s) | %.0f | %s |" % (
            INSTRUCTIONS, size_label(small["bytes"]), per_triangle, verdict(at_most(per_triangle, INSTRUCTIONS))))
    print()


def callgrind_total(path):
    for line in open(path):
        m = re.match(r"(?:totals|summary):\s*(\d+)", line)
        if m:
            return int(m.group(1))
    return None


# The functions that execute the most instructions themselves, from
# callgrind_annotate --inclusive=no.
def hot_functions(path, count=8):
    hot = []
    for line in open(path, errors="replace"):
        m = re.match(r"\s*[\d,]+ \(\s*([\d.]+)%\)\s+[^:]*:(.*) \[", line)
        if m:
            name = m.group(2).replace("(anonymous namespace)", "{anonymous}")
            name = re.sub(r"\[abi:\w+\]", "", name).split("(")[0].strip()
            hot.append("%s %% `%s`" % (m.group(1), name))
    return hot[:count]


def main(work, commit, timer):
    scenes = read_scenes(os.path.join(work, "results.tsv"), os.path.join(work, "rounds.tsv"))
    here = lambda name: os.path.join(work, name)
    first = scenes[0]
    total = callgrind_total(here("callgrind.out")) if os.path.exists(here("callgrind.out")) else None
    per_triangle = total / first["triangles"] if total else None
    peer = here("callgrind-yardstick.out")
    peer_total = callgrind_total(peer) if os.path.exists(peer) else None

    print_times(scenes)
    print("× cp, × floor, × yardstick and × awk: that command's time divided by this one's (above 1: faster), taken")
    print("round by round: the median of the rounds' ratios, their quartiles in parentheses. × floor is against the")
    print("I/O floor in facetup's calls. Time: the median of the rounds.")
    print("`facetup` runs with standard input from /dev/null and without a controlling terminal; in tmux, the")
    print("time is that of the facetup process inside the pane.")
    print()
    print_targets(scenes, per_triangle)
    if per_triangle is not None:
        print("Instructions per triangle (callgrind, whole run, %s scene, seed 1, `> /dev/null`): **%.0f** "
              "(%d instructions / %d triangles)" % (size_label(first["bytes"]), per_triangle, total,
                                                   first["triangles"]), end="")
        if peer_total:
            print("; the yardstick %.0f" % (peer_total / first["triangles"]), end="")
        print()
        print()
        hot = hot_functions(here("annotate.txt")) if os.path.exists(here("annotate.txt")) else []
        if hot:
            print("Where they go (own instructions): " + "; ".join(hot) + ".")
            print()
    if os.path.exists(here("strace-null.txt")):
        print("System calls of one run on the %s scene (strace):" % size_label(scenes[0]["bytes"]))
        print()
        print("- `> /dev/null`: %s." % census(here("strace-null.txt")))
        print("- in tmux 80x25: %s." % census(here("strace-tmux.txt")))
        print()
    if os.path.exists(here("notes.txt")):
        for note in open(here("notes.txt")):
            print("**Warning:** " + note.strip())
            print()
    cpu = next((line.split(":", 1)[1].strip() for line in open("/proc/cpuinfo") if line.startswith("model name")), "?")
    print("Measured by `bench/run` at commit %s on %s (%d cores); times: %s." % (commit, cpu, os.cpu_count(), timer))


if __name__ == "__main__":
    main(*sys.argv[1:4])

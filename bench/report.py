"""Prints bench/run's measurements as Markdown: one table of times, speeds,
ratios and peak memory, the targets met or missed, the instructions per
triangle and the system calls of one run.

    python3 bench/report.py WORKDIR COMMIT TIMER

WORKDIR is bench/run's folder of results: results.tsv (scene, bytes,
triangles, command, seconds, peak KiB), and when measured callgrind.out,
annotate.txt, strace-null.txt, strace-tmux.txt and notes.txt.
"""

import os
import re
import sys
from collections import OrderedDict

sys.dont_write_bytecode = True  # no __pycache__ beside the sources
from syscalls import census  # noqa: E402

COMMANDS = OrderedDict([
    ("cat", "`cat scene.pov > /dev/null`"),
    ("cp", "`cp scene.pov copy.pov`"),
    ("awk", "`mawk -f bench/facetup.awk`"),
    ("null", "`facetup scene > /dev/null`"),
    ("file", "`facetup scene > log`"),
    ("tmux", "`facetup scene` in tmux 80x25"),
])

# What the converter is meant to reach: redirected to a file against cp and
# awk, in the pane against redirected to a file, memory, instructions.
AT_LEAST_CP = 0.25
AT_LEAST_AWK = 10
PANE_AT_MOST = 1.1
MEMORY_SPREAD = 0.10
MEMORY_KIB = 8192
INSTRUCTIONS = 600


def read_scenes(path):
    scenes = OrderedDict()
    for line in open(path):
        size, nbytes, triangles, name, seconds, peak = line.rstrip("\n").split("\t")
        scene = scenes.setdefault(size, {"bytes": int(nbytes), "triangles": int(triangles), "rows": {}})
        scene["rows"][name] = (float(seconds), int(peak or 0))
    return list(scenes.values())


def size_label(nbytes):
    return "%.0f MB" % (nbytes / 1e6) if nbytes < 1e9 else "%.2f GB" % (nbytes / 1e9)


def verdict(ok):
    return "met" if ok else "**not met**"


def print_times(scenes):
    print("| Scene | Command | Time (s) | MB/s | × cp | × awk | Peak memory (KiB) |")
    print("|---|---|---:|---:|---:|---:|---:|")
    for scene in scenes:
        rows = scene["rows"]
        for name, label in COMMANDS.items():
            seconds, peak = rows[name]
            print("| %s | %s | %.3f | %.0f | %.2f | %.1f | %d |" % (
                size_label(scene["bytes"]), label, seconds, scene["bytes"] / 1e6 / seconds,
                rows["cp"][0] / seconds, rows["awk"][0] / seconds, peak))
    print()


def print_targets(scenes, per_triangle):
    print("| Target | Measured | |")
    print("|---|---|---|")
    for scene in scenes:
        rows, label = scene["rows"], size_label(scene["bytes"])
        t = rows["file"][0]
        print("| `> log` ≥ %g × cp (%s) | %.2f × | %s |" % (
            AT_LEAST_CP, label, rows["cp"][0] / t, verdict(rows["cp"][0] / t >= AT_LEAST_CP)))
        print("| `> log` ≥ %g × awk (%s) | %.1f × | %s |" % (
            AT_LEAST_AWK, label, rows["awk"][0] / t, verdict(rows["awk"][0] / t >= AT_LEAST_AWK)))
        print("| tmux ≤ %g × `> log` (%s) | %.2f × | %s |" % (
            PANE_AT_MOST, label, rows["tmux"][0] / t, verdict(rows["tmux"][0] / t <= PANE_AT_MOST)))
    small, large = scenes[0], scenes[-1]
    for name in ("null", "file", "tmux"):
        a, b = small["rows"][name][1], large["rows"][name][1]
        spread = abs(b - a) / min(a, b) if min(a, b) else float("inf")
        print("| peak memory %s, %s vs %s, within %d %% | %d vs %d KiB (%+.1f %%) | %s |" % (
            COMMANDS[name], size_label(small["bytes"]), size_label(large["bytes"]), 100 * MEMORY_SPREAD,
            a, b, 100 * (b - a) / a if a else 0, verdict(spread <= MEMORY_SPREAD)))
    peaks = [s["rows"][name][1] for s in scenes for name in ("null", "file", "tmux")]
    print("| peak memory < %d MiB | at most %d KiB | %s |" % (
        MEMORY_KIB // 1024, max(peaks), verdict(max(peaks) < MEMORY_KIB)))
    if per_triangle is not None:
        print("| instructions per triangle < %d (%s) | %.0f | %s |" % (
            INSTRUCTIONS, size_label(small["bytes"]), per_triangle, verdict(per_triangle < INSTRUCTIONS)))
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
    scenes = read_scenes(os.path.join(work, "results.tsv"))
    here = lambda name: os.path.join(work, name)
    total = callgrind_total(here("callgrind.out")) if os.path.exists(here("callgrind.out")) else None
    per_triangle = total / scenes[0]["triangles"] if total else None

    print_times(scenes)
    print("× cp and × awk: that command's time divided by this one's (above 1: faster). `facetup` runs with")
    print("standard input from /dev/null and without a controlling terminal; in tmux, the time is that of the")
    print("facetup process inside the pane.")
    print()
    print_targets(scenes, per_triangle)
    if per_triangle is not None:
        print("Instructions per triangle (callgrind, whole run, %s scene, seed 1, `> /dev/null`): **%.0f** "
              "(%d instructions / %d triangles)" % (size_label(scenes[0]["bytes"]), per_triangle, total,
                                                   scenes[0]["triangles"]))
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

"""What one facetup run asks of the system, from an strace log: the scene's
reads, the raw file's writes (are they whole 512-byte blocks?), standard
output and input, and whether key polls cost system calls.

    python3 bench/syscalls.py STRACE_LOG
"""

import collections
import re
import sys

CALL = re.compile(r"(\w+)\((.*)\)\s+=\s+(-?\d+)")
POLLS = ("poll", "ppoll", "select", "pselect6", "epoll_wait")


def census(log_path):
    opened = {0: "stdin", 1: "stdout", 2: "stderr"}
    calls = collections.Counter()
    sizes = collections.defaultdict(list)
    for line in open(log_path, errors="replace"):
        m = CALL.match(line)
        if not m:
            continue
        name, args, result = m.group(1), m.group(2), int(m.group(3))
        calls[name] += 1
        if name == "openat" and result >= 0:
            path = re.search(r'"([^"]*)"', args)
            opened[result] = path.group(1) if path else "?"
        elif name in ("read", "write", "writev"):
            # A gathered write of many pieces counts as a write.
            where = opened.get(int(args.split(",")[0]), "?").lower()
            kind = "scene" if where.endswith(".pov") else "raw" if where.endswith(".raw") else where
            sizes[("write" if name == "writev" else name, kind)].append(result)

    scene_reads = sizes[("read", "scene")]
    raw_writes = sizes[("write", "raw")]
    blocks = all(w == 512 for w in raw_writes[:-1]) and (not raw_writes or 0 < raw_writes[-1] <= 512)
    return ("%d in all; scene reads: %d (%.0f KiB each on average); raw-file writes: %d (%s); "
            "standard output writes: %d; standard input reads: %d; polls: %d" % (
                sum(calls.values()), len(scene_reads), sum(scene_reads) / max(len(scene_reads), 1) / 1024,
                len(raw_writes), "512 bytes each, the last one up to 512" if blocks else
                "%.0f KiB each on average" % (sum(raw_writes) / max(len(raw_writes), 1) / 1024),
                len(sizes[("write", "stdout")]), len(sizes[("read", "stdin")]),
                sum(calls[c] for c in POLLS)))


if __name__ == "__main__":
    print(census(sys.argv[1]))

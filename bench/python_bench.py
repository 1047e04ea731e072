"""The Python module against the same work from C++, measured in one run (bench/python-vs-cpp):

  check_many over 1,000,000 texts (every finding taken) against CheckIndexText over the same
  texts on one thread (goal: at most 1.5 times the C++ time), for texts of a project (1 in 20
  faulty) and for a file of mostly faulty texts;
  one preview() of a 40-character text against one Preview call (goal: within 1 microsecond).

Usage: python_bench.py PEER_PROGRAM [TEXT_COUNT]
"""

import collections
import os
import random
import subprocess
import sys
import tempfile
import time

import krscommondialog as k

PREVIEW_TEXT = "Level @1v5.2@ m, pump @2h4@ running @3d@"
assert len(PREVIEW_TEXT) == 40
REPEATS = 3
PREVIEW_CALLS = 1_000_000


CLEAN = ["Level @1v5.2@ m", "Pump @1h4@ running, @2v3.1@ l/min", "Motor @iMotorStates@",
         "Alarm @3gAlarmGroup@", "Last cleaning @add.mm.yyyy hh:nn@", "Temperatur @1d3.1@ °C",
         "plain text", "Tank \u00d8 @2f4.2@"]
FAULTY = ["Valve @1k@ open", "@@ empty", "a@b", "@0v5@ zero", "@1v5 m@", "@i@"]


def texts(count, faulty):
    """Screen texts of one to three parts; a text gets a faulty part with the chance `faulty`."""
    rng = random.Random(33)
    out = []
    for _ in range(count):
        parts = [rng.choice(CLEAN) for _ in range(rng.randint(1, 3))]
        if rng.random() < faulty:
            parts[rng.randrange(len(parts))] = rng.choice(FAULTY)
        out.append(" ".join(parts))
    return out


def best_of(function):
    best = float("inf")
    for _ in range(REPEATS):
        start = time.perf_counter()
        function()
        best = min(best, time.perf_counter() - start)
    return best


def compare_check(peer, count, faulty):
    data = texts(count, faulty)
    with tempfile.NamedTemporaryFile("w", encoding="utf-8", suffix=".txt", delete=False) as f:
        f.write("\n".join(data) + "\n")
        path = f.name
    try:
        peer_run = subprocess.run([peer, path, PREVIEW_TEXT, str(REPEATS), "1"], check=True,
                                  capture_output=True, text=True).stdout.split("\n")
    finally:
        os.unlink(path)
    cpp_check, cpp_findings = peer_run[0].split()[1:]
    cpp_check = float(cpp_check)
    found = []

    def consume():
        found[:] = [0]
        collections.deque(k.check_many(data, lang="en"), maxlen=0)

    def loop():
        n = 0
        for _index, _finding in k.check_many(data, lang="en"):
            n += 1
        found[:] = [n]

    py_check = best_of(consume)
    py_loop = best_of(loop)
    if found[0] != int(cpp_findings):
        sys.exit(f"the two sides found different counts: {found[0]} and {cpp_findings}")
    print(f"check over {count:,} texts, {faulty:.0%} of them faulty, {found[0]:,} findings,"
          f" one thread:")
    print(f"  C++ CheckIndexText                  {cpp_check:8.3f} s")
    print(f"  Python check_many                   {py_check:8.3f} s   ratio"
          f" {py_check / cpp_check:.2f}   (goal: at most 1.5)")
    print(f"  Python check_many in a for loop     {py_loop:8.3f} s   ratio"
          f" {py_loop / cpp_check:.2f}")


def compare_preview(peer):
    peer_run = subprocess.run([peer, "/dev/null", PREVIEW_TEXT, str(REPEATS), str(PREVIEW_CALLS)],
                              check=True, capture_output=True, text=True).stdout.split("\n")
    cpp_preview = float(peer_run[1].split()[1])
    text = PREVIEW_TEXT
    preview = k.preview

    def calls():
        for _ in range(PREVIEW_CALLS):
            preview(text)

    def empty_loop():
        for _ in range(PREVIEW_CALLS):
            pass

    py_preview = (best_of(calls) - best_of(empty_loop)) / PREVIEW_CALLS * 1e9
    print("preview of a 40-character text, one call (the Python loop's own time taken off):")
    print(f"  C++ Preview                         {cpp_preview:8.1f} ns")
    print(f"  Python preview()                    {py_preview:8.1f} ns   difference"
          f" {py_preview - cpp_preview:.1f} ns, ratio {py_preview / cpp_preview:.2f}"
          f"   (goal: within 1000 ns)")


def main():
    peer = sys.argv[1]
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 1_000_000
    # Most of a project's texts are well formed; a file under repair has faults in most.
    for faulty in (0.05, 0.8):
        compare_check(peer, count, faulty)
    compare_preview(peer)


if __name__ == "__main__":
    main()

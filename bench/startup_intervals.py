#!/usr/bin/env python3
"""Frame intervals at the start of a recording.

Records the test pattern with kelvo-record several times and reads the
video packet times back with ffprobe. For the first --window seconds of each
recording it prints the p99 and the largest |interval - 1/rate| and the
number of late frames (an interval above one and a half frame intervals),
then the worst of all recordings. Exits 1 when a bound given with --max-p99-ms
or --max-late is missed. The machine's load average is printed with the
figures, as they mean little on a busy machine.

  bench/startup_intervals.py --size 1920x1080 --rate 60 --runs 6
"""

import argparse
import json
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_RECORDER = os.path.join(HERE, "..", "build", "linux", "bin", "kelvo-record")


def parse_arguments():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--recorder", default=DEFAULT_RECORDER, help="the kelvo-record binary")
    parser.add_argument("--size", default="1920x1080")
    parser.add_argument("--rate", type=float, default=60.0)
    parser.add_argument("--runs", type=int, default=6)
    parser.add_argument("--window", type=float, default=2.0, help="seconds from the start that count")
    parser.add_argument("--seconds", type=float, default=3.0, help="length of each recording")
    parser.add_argument("--container", default="mp4", help="mp4 keeps times to 1/90000 s, Matroska to 1 ms")
    parser.add_argument("--max-p99-ms", type=float, default=None)
    parser.add_argument("--max-late", type=int, default=None)
    return parser.parse_args()


def load_average():
    try:
        return os.getloadavg()
    except OSError:
        return (float("nan"),) * 3


def video_times(path):
    command = ["ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries", "packet=pts_time", "-of", "json",
               path]
    result = subprocess.run(command, capture_output=True, text=True, check=True)
    packets = json.loads(result.stdout).get("packets", [])
    return sorted(float(p["pts_time"]) for p in packets if "pts_time" in p)


def percentile(values, fraction):
    ordered = sorted(values)
    if not ordered:
        return float("nan")
    index = min(len(ordered) - 1, max(0, int(round(fraction * (len(ordered) - 1)))))
    return ordered[index]


def measure(arguments, folder, run):
    output = os.path.join(folder, f"start-{run}.{arguments.container}")
    command = [arguments.recorder, "--video", "testsrc", "--size", arguments.size, "--rate", f"{arguments.rate:g}",
               "--audio", "sine", "--seconds", f"{arguments.seconds:g}", "-q", "-o", output]
    subprocess.run(command, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   check=True, cwd=folder)
    times = video_times(output)
    if not times:
        raise RuntimeError(f"no video packets in {output}")
    first = times[0]
    window = [t for t in times if t - first <= arguments.window]
    nominal = 1.0 / arguments.rate
    intervals = [b - a for a, b in zip(window, window[1:])]
    deviations = [abs(i - nominal) * 1000.0 for i in intervals]
    late = sum(1 for i in intervals if i > 1.5 * nominal)
    return {"frames": len(window), "p99": percentile(deviations, 0.99), "max": max(deviations, default=0.0),
            "late": late}


def main():
    arguments = parse_arguments()
    if not os.access(arguments.recorder, os.X_OK):
        sys.exit(f"startup_intervals: no recorder at {arguments.recorder}")
    before = load_average()
    results = []
    with tempfile.TemporaryDirectory(prefix="startup-intervals-") as folder:
        for run in range(arguments.runs):
            result = measure(arguments, folder, run)
            results.append(result)
            print(f"run {run}: {result['frames']} frames in the first {arguments.window:g} s, "
                  f"p99 |interval - nominal| {result['p99']:.2f} ms, max {result['max']:.2f} ms, "
                  f"late {result['late']}", flush=True)
    after = load_average()
    worst_p99 = max(r["p99"] for r in results)
    late = sum(r["late"] for r in results)
    print(f"{arguments.size} at {arguments.rate:g} fps, {arguments.runs} runs: worst p99 {worst_p99:.2f} ms, "
          f"late frames {late}; load average {before[0]:.2f} before, {after[0]:.2f} after, {os.cpu_count()} processors")
    failed = (arguments.max_p99_ms is not None and worst_p99 > arguments.max_p99_ms) or (
        arguments.max_late is not None and late > arguments.max_late)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())

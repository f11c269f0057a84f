#!/usr/bin/env python3
"""How much of a recording a SIGKILL costs.

Starts kelvo-record again and again, kills it with SIGKILL after a random
time and asks ffprobe what the cut file holds. The loss of a stream is the
wall time from the recorder's "recording to" line until the kill, minus the
end of the last packet of that stream in the file. Prints every run, then
per container and stream the median, mean and maximum loss and how many
files ffprobe could not open; exits 1 when a file does not open or a bound
given with --max-video-loss / --median-video-loss is missed.

  bench/crash_loss.py --kills 20 --size 1280x720
  bench/crash_loss.py --recorder build/linux/bin/kelvo-record --containers mkv --kills 5
"""

import argparse
import json
import os
import random
import signal
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_RECORDER = os.path.join(HERE, "..", "build", "linux", "bin", "kelvo-record")


def parse_arguments():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--recorder", default=DEFAULT_RECORDER, help="the kelvo-record binary")
    parser.add_argument("--containers", default="mkv,mp4", help="file extensions to record, comma-separated")
    parser.add_argument("--kills", type=int, default=20, help="recordings killed per container")
    parser.add_argument("--size", default="1280x720")
    parser.add_argument("--rate", default="30")
    parser.add_argument("--min-seconds", type=float, default=2.0, help="shortest time before the kill")
    parser.add_argument("--max-seconds", type=float, default=8.0, help="longest time before the kill")
    parser.add_argument("--seed", type=int, default=None, help="random seed, for a repeatable series")
    parser.add_argument("--max-video-loss", type=float, default=None, help="fail above this maximum (s)")
    parser.add_argument("--median-video-loss", type=float, default=None, help="fail above this median (s)")
    parser.add_argument("--keep", default=None, help="keep the cut files in this folder")
    parser.add_argument("--json", action="store_true", help="print the runs as JSON lines too")
    return parser.parse_args()


def wait_for_line(process, text, limit):
    """Reads the recorder's standard error until a line holds text."""
    deadline = time.monotonic() + limit
    seen = []
    while time.monotonic() < deadline:
        line = process.stderr.readline()
        if not line:
            break
        seen.append(line)
        if text in line:
            return True, "".join(seen)
    return False, "".join(seen)


def stream_ends(path):
    """{codec_type: end of its last packet in s}, or None when ffprobe cannot read the file."""
    command = ["ffprobe", "-v", "error", "-show_entries", "packet=stream_index,pts_time,duration_time:stream=index,codec_type",
               "-of", "json", path]
    result = subprocess.run(command, capture_output=True, text=True, check=False)
    if result.returncode != 0:
        return None, result.stderr.strip()
    report = json.loads(result.stdout or "{}")
    kinds = {s["index"]: s.get("codec_type", "?") for s in report.get("streams", [])}
    ends = {}
    for packet in report.get("packets", []):
        try:
            pts = float(packet["pts_time"])
        except (KeyError, ValueError):
            continue
        try:
            duration = float(packet.get("duration_time", 0.0))
        except ValueError:
            duration = 0.0
        kind = kinds.get(packet.get("stream_index"), "?")
        ends[kind] = max(ends.get(kind, 0.0), pts + duration)
    if "video" not in ends:
        return None, "no video packet"
    return ends, ""


def record_and_kill(arguments, container, folder, run, seconds):
    output = os.path.join(folder, f"cut-{run:02d}.{container}")
    command = [arguments.recorder, "--video", "testsrc", "--size", arguments.size, "--rate", arguments.rate,
               "--audio", "sine", "--seconds", "600", "-o", output]
    process = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                               text=True, cwd=folder)
    began, seen = wait_for_line(process, "recording to", 30)
    start = time.monotonic()
    if not began:
        process.kill()
        process.wait()
        return {"container": container, "run": run, "error": "the recorder did not begin: " + seen.strip()}
    time.sleep(seconds)
    process.send_signal(signal.SIGKILL)
    recorded = time.monotonic() - start
    process.wait()
    process.stderr.close()
    ends, problem = stream_ends(output)
    if ends is None:
        return {"container": container, "run": run, "recorded": recorded, "error": "ffprobe: " + problem}
    return {"container": container, "run": run, "recorded": recorded,
            "loss": {kind: recorded - end for kind, end in sorted(ends.items())}}


def summarise(runs, containers):
    verdicts = []
    for container in containers:
        mine = [r for r in runs if r["container"] == container]
        failures = [r for r in mine if "error" in r]
        losses = {}
        for r in mine:
            for kind, loss in r.get("loss", {}).items():
                losses.setdefault(kind, []).append(loss)
        print(f"{container}: {len(mine)} kills, {len(failures)} files that do not open")
        for kind, values in sorted(losses.items()):
            print(f"  {kind:6s} loss median {statistics.median(values):.3f} s, mean {statistics.mean(values):.3f} s, "
                  f"max {max(values):.3f} s, min {min(values):.3f} s")
        verdicts.append((container, failures, losses.get("video", [])))
    return verdicts


def main():
    arguments = parse_arguments()
    if not os.access(arguments.recorder, os.X_OK):
        sys.exit(f"crash_loss: no recorder at {arguments.recorder}")
    randomness = random.Random(arguments.seed)
    containers = [c for c in arguments.containers.split(",") if c]
    runs = []
    with tempfile.TemporaryDirectory(prefix="crash-loss-") as scratch:
        folder = arguments.keep or scratch
        os.makedirs(folder, exist_ok=True)
        for container in containers:
            for run in range(arguments.kills):
                seconds = randomness.uniform(arguments.min_seconds, arguments.max_seconds)
                result = record_and_kill(arguments, container, folder, run, seconds)
                runs.append(result)
                losses = " ".join(f"{k} {v:.3f}" for k, v in result.get("loss", {}).items())
                print(f"{container} {run:2d}: recorded {result.get('recorded', 0):.3f} s, "
                      f"{result.get('error', 'loss ' + losses)}", flush=True)
                if arguments.json:
                    print(json.dumps(result), flush=True)
    failed = False
    for container, failures, video in summarise(runs, containers):
        if failures:
            failed = True
        if video and arguments.max_video_loss is not None and max(video) > arguments.max_video_loss:
            print(f"{container}: maximum video loss {max(video):.3f} s is above {arguments.max_video_loss} s")
            failed = True
        if video and arguments.median_video_loss is not None and statistics.median(video) > arguments.median_video_loss:
            print(f"{container}: median video loss {statistics.median(video):.3f} s is above "
                  f"{arguments.median_video_loss} s")
            failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""music_pass.py - the whole music through the frame tool: every frame shows a picture and the log stays clean.

usage: tools/check/music_pass.py [--build DIR] [--assets DIR] [--work DIR] [--step S] [--jobs N] [--asan]
                                 [--times T ...]
  --build DIR  the build holding `shot` and `frame_stats` (default build/, build-asan/ with --asan)
  --assets DIR the asset tree to copy and check (default assets/)
  --work DIR   scratch directory: asset copies, frames, logs (default <build>/check-frames)
  --step S     seconds between frames (default 2), from 0 to the end of the music
  --jobs N     frame tool processes run side by side, each on its own copy of assets/ (1..4, default 4)
  --asan       one frame in the middle of every segment with the sanitizer build (no sanitizer report allowed)
  --times T..  these music times instead (seconds)
  --min-colours N, --min-spread L   what a frame must reach not to count as flat (default 32 and 2.0)

A frame fails when it is flat (fewer distinct colours than --min-colours, or a luminance standard deviation
below --min-spread on the 0..255 scale: a black or one-colour frame has 1 colour and no spread), when its
segment is not the one the "fx_idx" track gives for its time, or when the log lines written while it was drawn
hold a GL error, a shader build failure, a "No uniform" line, a missing file or a sanitizer report (the
families of tools/check/log_faults.txt; MESA_DEBUG makes the GL driver report each GL error there); the same
lines from a process's start-up, or a process that does not exit with 0, fail the pass too. The exit code is 1
when anything failed, with one line per failure after the table.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
ROWS_PER_SECOND = 52.0 / 3.0


def read_faults():
    """The log-line families that fail a frame, from tools/check/log_faults.txt: [(kind, pattern)]."""
    faults = []
    with open(os.path.join(ROOT, "tools", "check", "log_faults.txt")) as f:
        for line in f:
            line = line.rstrip("\n")
            if line and not line.startswith("#"):
                kind, pattern = line.split("\t", 1)
                faults.append((kind, re.compile(pattern)))
    return faults


FAULTS = read_faults()
FRAME_LINE = re.compile(r"^shot: (\S+) \(segment (\d+)\)$")
NO_FRAME_LINE = re.compile(r"^shot: no frame at (\S+) s$")
STARTED_LINE = "shot: started"
ESCAPE = re.compile(r"\x1b\[[0-9;]*m")


def music_end():
    """The end of the music in seconds, from the "end" line of tools/music_sections.txt."""
    with open(os.path.join(ROOT, "tools", "music_sections.txt")) as f:
        for line in f:
            fields = line.split()
            if len(fields) >= 4 and fields[0] == "end":
                return float(fields[3])
    sys.exit("music_pass: tools/music_sections.txt has no end line")


def track_keys(assets, name):
    """A sync track's keys from its text source (assets/<name>) as (row, value), in row order."""
    keys = []
    with open(os.path.join(assets, name)) as f:
        for line in f:
            fields = line.split()
            if len(fields) >= 2 and not line.startswith("#"):
                keys.append((int(fields[0]), float(fields[1])))
    return sorted(keys)


def segment_track(assets):
    """The "fx_idx" track's keys as (row, segment), in row order (step keys)."""
    return [(row, int(value)) for row, value in track_keys(assets, "sync_fx-3Aidx.track.txt")]


def segment_at(keys, seconds):
    row = seconds * ROWS_PER_SECOND + 0.001
    value = keys[0][1] if keys else 0
    for key_row, key_value in keys:
        if key_row <= row:
            value = key_value
    return value


def segment_names(assets):
    """Segment index -> its name in demo.segments."""
    names, current = {}, None
    with open(os.path.join(assets, "demo.segments")) as f:
        for line in f:
            line = line.rstrip("\n")
            if line.startswith("SEGMENT:"):
                current = int(line[8:])
            elif current is not None and line.startswith("NAME:"):
                names[current] = line[5:]
                current = None
    return names


def moments_per_segment(keys, end):
    """One time in the middle of each stretch of the track, one per segment it reaches."""
    times, seen = [], set()
    for i, (row, value) in enumerate(keys):
        next_row = keys[i + 1][0] if i + 1 < len(keys) else end * ROWS_PER_SECOND
        if value in seen:
            continue
        seen.add(value)
        times.append(round((row + next_row) / 2 / ROWS_PER_SECOND, 2))
    return times


def time_text(t):
    return ("%.2f" % t).rstrip("0").rstrip(".")


def sanitizer_env():
    supp = os.path.join(ROOT, "tests", "lsan.supp")
    return {
        "ASAN_OPTIONS": "halt_on_error=1:abort_on_error=0:detect_leaks=1:print_stacktrace=1",
        "UBSAN_OPTIONS": "halt_on_error=1:print_stacktrace=1",
        "LSAN_OPTIONS": "suppressions=%s:intercept_tls_get_addr=0" % supp,
    }


def start_batch(build, assets, work, index, times, asan):
    """Starts the frame tool on a fresh copy of the assets for these times; returns (process, log path)."""
    copy = os.path.join(work, "assets-%d" % index)
    shutil.rmtree(copy, ignore_errors=True)
    shutil.copytree(assets, copy, symlinks=True)
    frames = os.path.join(work, "frames")
    os.makedirs(frames, exist_ok=True)
    env = dict(os.environ)
    env["MESA_DEBUG"] = "1"
    if asan:
        env.update(sanitizer_env())
    command = [os.path.join(build, "shot"), frames] + [time_text(t) for t in times]
    if not env.get("DISPLAY"):
        command = ["xvfb-run", "-a", "-s", "-screen 0 1920x1080x24"] + command
    log_path = os.path.join(work, "log-%d.txt" % index)
    log = open(log_path, "w")
    process = subprocess.Popen(command, cwd=copy, env=env, stdout=log, stderr=subprocess.STDOUT)
    log.close()
    return process, log_path


def read_log(log_path):
    """The log cut at each frame's line: {time text: (segment or None, [lines])}, the start-up's lines and
    the lines after the last frame."""
    frames, pending, startup = {}, [], []
    with open(log_path, errors="replace") as f:
        for raw in f:
            line = ESCAPE.sub("", raw.rstrip("\n"))
            done = FRAME_LINE.match(line)
            missing = NO_FRAME_LINE.match(line)
            if line == STARTED_LINE:
                startup, pending = pending, []
            elif done:
                name = os.path.basename(done.group(1))
                frames[name[len("frame_"):-len(".png")]] = (int(done.group(2)), pending)
                pending = []
            elif missing:
                frames[missing.group(1)] = (None, pending)
                pending = []
            else:
                pending.append(line)
    return frames, startup, pending


def faults_in(lines):
    found = []
    for line in lines:
        for kind, pattern in FAULTS:
            if pattern.search(line):
                found.append("%s: %s" % (kind, line.strip()[:200]))
                break
    return found


def measure(build, paths):
    """{path: (colours, mean, spread)} through frame_stats; an unreadable file is absent."""
    stats = {}
    if not paths:
        return stats
    out = subprocess.run([os.path.join(build, "frame_stats")] + paths, stdout=subprocess.PIPE,
                         stderr=subprocess.DEVNULL, universal_newlines=True).stdout
    for line in out.splitlines():
        fields = line.rsplit(" ", 3)
        if len(fields) == 4:
            stats[fields[0]] = (int(fields[1]), float(fields[2]), float(fields[3]))
    return stats


def main():
    parser = argparse.ArgumentParser(description="frames over the whole music through the frame tool")
    parser.add_argument("--build")
    parser.add_argument("--assets")
    parser.add_argument("--work")
    parser.add_argument("--step", type=float, default=2.0)
    parser.add_argument("--jobs", type=int, default=4)
    parser.add_argument("--asan", action="store_true")
    parser.add_argument("--times", type=float, nargs="+")
    parser.add_argument("--min-colours", type=int, default=32)
    parser.add_argument("--min-spread", type=float, default=2.0)
    args = parser.parse_args()
    build = os.path.abspath(args.build or os.path.join(ROOT, "build-asan" if args.asan else "build"))
    work = os.path.abspath(args.work or os.path.join(build, "check-frames"))
    for tool in ("shot", "frame_stats"):
        if not os.access(os.path.join(build, tool), os.X_OK):
            sys.exit("music_pass: %s/%s is not built" % (build, tool))
    jobs = max(1, min(4, args.jobs))
    assets = os.path.abspath(args.assets or os.path.join(ROOT, "assets"))
    keys = segment_track(assets)
    names = segment_names(assets)
    end = music_end()
    if args.times:
        times = sorted(set(args.times))
    elif args.asan:
        times = moments_per_segment(keys, end)
    else:
        count = int(end / args.step) + 1
        times = [round(i * args.step, 2) for i in range(count) if i * args.step <= end]
    shutil.rmtree(os.path.join(work, "frames"), ignore_errors=True)
    os.makedirs(work, exist_ok=True)

    # Times dealt out in turn, so that every process sees several segments and ends at about the same time.
    batches = [times[i::jobs] for i in range(jobs) if times[i::jobs]]
    print("music_pass: %d frames in %d process(es)%s, work in %s" %
          (len(times), len(batches), " (sanitizers)" if args.asan else "", work), flush=True)
    runs = [(batch,) + start_batch(build, assets, work, i, batch, args.asan) for i, batch in enumerate(batches)]
    failures, rows, shared = [], {}, {}
    for index, (batch, process, log_path) in enumerate(runs):
        code = process.wait()
        frames, startup, after = read_log(log_path)
        if code != 0:
            # Through xvfb-run a signal comes back as 128 + its number (137: killed, as by the OOM killer).
            signal = -code if code < 0 else code - 128 if code > 128 else 0
            failures.append("process %d (%s s): exit code %d%s, see %s" %
                            (index, " ".join(time_text(t) for t in batch), code,
                             " (signal %d)" % signal if signal else "", log_path))
        # Every process starts up alike: a start-up line is told once, with the processes that wrote it.
        for where, lines in (("at start-up", startup), ("after its last frame", after)):
            for fault in faults_in(lines):
                shared.setdefault((where, fault), []).append(str(index))
        for t in batch:
            rows[t] = frames.get(time_text(t))
        shutil.rmtree(os.path.join(work, "assets-%d" % index), ignore_errors=True)
    failures += ["process %s %s: %s" % (",".join(who), where, fault) for (where, fault), who in shared.items()]

    paths = [os.path.join(work, "frames", "frame_%s.png" % time_text(t)) for t in times]
    stats = measure(build, [p for p in paths if os.path.exists(p)])
    print("%8s  %-12s %9s %7s %7s  %s" % ("time", "segment", "colours", "mean", "spread", "verdict"))
    passed = 0
    for t, path in zip(times, paths):
        expected = segment_at(keys, t)
        row = rows.get(t)
        problems = []
        segment = None
        if row is None:
            problems.append("the frame tool never reached it")
        else:
            segment, lines = row
            if segment is None:
                problems.append("the frame tool rendered no frame")
            elif segment != expected:
                problems.append("segment %d drawn where the fx_idx track gives %d" % (segment, expected))
            problems += faults_in(lines)
        measured = stats.get(path)
        if measured is None:
            if segment is not None:
                problems.append("%s cannot be read" % path)
            colours, mean, spread = "-", "-", "-"
        else:
            colours, mean, spread = measured
            if colours < args.min_colours or spread < args.min_spread:
                problems.append("flat frame: %d colours, luminance spread %.2f" % (colours, spread))
            colours, mean, spread = str(colours), "%.1f" % mean, "%.2f" % spread
        name = "%d %s" % (expected, names.get(expected, "?"))
        print("%8s  %-12s %9s %7s %7s  %s" % (time_text(t), name[:12], colours, mean, spread,
                                                  "ok" if not problems else "FAIL"), flush=True)
        if problems:
            failures += ["t=%s s (%s): %s" % (time_text(t), name, p) for p in problems]
        else:
            passed += 1
    print("music_pass: %d of %d frames pass%s" % (passed, len(times), "" if not failures else "; failures:"))
    for failure in failures:
        print("  " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""fault_table.py - breaks every content file the program reads, one at a time, and checks how the program takes it.

usage: tools/check/fault_table.py [--build DIR] [--shot PROGRAM] [--frames first|segments] [--jobs N] [--out FILE]
                                  [--only TEXT] [--no-disk-full]
  --build DIR     the build whose asset_times lists the files (default build/)
  --shot PROGRAM  the frame tool every case runs (default build-asan/shot: AddressSanitizer + UBSan)
  --frames first  one frame where the file is first asked for: start-up files at the timeline's first moment
                  (default: start-up reads every file but the camera paths, so every loader is reached)
  --frames segments  start-up files are drawn at the first moment of every segment as well (all of their uses)
  --jobs N        cases run at once (default 4, at most 4)
  --out FILE      the markdown table (default BUILD/fault_table.md); each failed case's log goes beside it
  --only TEXT     only the files whose name contains TEXT (the baseline runs anyway); may be given again
  --subset        only the first file of every kind, and every tuning file (a quicker sanitizer pass)
  --disk-full-only  only the unbroken run and the disk-full case
  --scratch DIR   where the scratch copies go (default /tmp/fault_table)
Run it with a display (make check-faults starts one under Xvfb).

The file list comes from one run of asset_times on a scratch copy: every name the data layer is asked for during
the whole timeline, with the music time of the frame that first asked for it; the music (read beside the data
layer) and the archive demo.dat (absent from assets/: an empty and a garbage one are put in its place) are added.
Each case is a fresh scratch copy of assets/ under the scratch directory with one file broken:
  missing    the file removed
  empty      the file cut to 0 bytes
  truncated  the first half of its bytes kept
  garbage    as many bytes, random (seeded by the file name, so every run breaks it the same way)
then the frame tool (shot) draws the frame at the time the file is first asked for (see --frames) and exits, rewriting the tuning files as the program does at exit. A case passes when
  - the run exits 0 and its log has a line naming the file (by its name or its base name) that the unbroken run
    does not print, or a new line within a few lines after one naming it (a loader that names the file as it
    starts on it, then the compiler's errors), or it exits with the fatal-error code 10; a missing or empty
    tuning file is a first run's state and needs no line, and SILENT_BY_DESIGN lists the broken files that
    are still valid files of their kind;
  - it ends by no signal, no timeout and prints no sanitizer report;
  - every tuning file (the vars files, demo.segments, ui_state.ini) is there afterwards and either as it was
    before the run or a valid rewrite: every line well formed, and nothing it held lost (for the broken file
    itself: every well-formed line it still held).
The disk-full case runs the unbroken copy on a small tmpfs left with no free byte (needs root to mount): every
tuning file must come out exactly as it went in.
Exit status 0 when every case passed.
"""
import argparse
import concurrent.futures
import os
import random
import re
import shutil
import signal
import subprocess
import sys
import zlib

import music_pass  # the sync-track sources, as the frame check reads them

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
ASSETS = os.path.join(ROOT, "assets")
SCRATCH = "/tmp/fault_table"
FAULTS = ("missing", "empty", "truncated", "garbage")
FATAL_EXIT = 10
MUSIC = "zq2018/music.mp3"
ARCHIVE = "demo.dat"
UI_STATE = "ui_state.ini"  # read from disk only, past the request record
SEGMENTS = "demo.segments"
SANITIZER_MARKS = ("ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:", "SUMMARY: UndefinedBehavior",
                   "AddressSanitizer:DEADLYSIGNAL")
# Silent runs that are right: the broken file is still a valid file of its kind, so nothing can tell.
# Keyed by (file name or kind, fault).
SILENT_BY_DESIGN = {
    (MUSIC, "truncated"): "runs, silent: half an MP3 is a shorter valid one",
    (UI_STATE, "truncated"): "runs, silent: its half is a UI key the reader ignores by design",
    ("overlay", "missing"): "runs, silent: the overlays are the files the folder lists, a removed one is not asked for",
}
AFTER_NAME = 4  # lines after a line naming the file in which its loader's complaint counts
TIMEOUT = 900  # seconds; a sanitizer run of start-up and one frame on a loaded machine takes a few minutes


def kind_of(name):
    base = os.path.basename(name)
    ext = os.path.splitext(base)[1].lower()
    if name == ARCHIVE:
        return "archive"
    if name == MUSIC or ext == ".mp3":
        return "music"
    if ext == ".vars":
        return "vars file"
    if name == SEGMENTS:
        return "timeline"
    if name == UI_STATE:
        return "ui state"
    if ext == ".lws":
        return "scene"
    if ext == ".lwo":
        return "mesh .lwo"
    if ext == ".lobj":
        return "mesh .lobj"
    if name.startswith("recorder_motions/"):
        return "camera path"
    if ext == ".track":
        return "sync track"
    if ext == ".glsl":
        return "shader include"
    if name.startswith("shaders/") or "/shaders/" in name:
        return "shader"
    if "/gfx/" in name:
        return "overlay"
    if ext in (".png", ".pvr"):
        return "texture"
    return "other"


def is_tuning(name):
    return name.endswith(".vars") or name in (SEGMENTS, UI_STATE)


def broken_bytes(name, data, fault):
    """The file's bytes under a fault; None for missing."""
    if fault == "missing":
        return None
    if fault == "empty":
        return b""
    if fault == "truncated":
        return data[: len(data) // 2]
    rng = random.Random(zlib.crc32(name.encode()))
    return bytes(rng.randrange(256) for _ in range(len(data) if data else 4096))


# ---- validity of the tuning files -------------------------------------------------------------------------
# On bytes, with C's white space (the readers split with sscanf's %s): a name may hold any other byte.
NUM = rb"[-+]?(?:\d+\.?\d*(?:[eE][-+]?\d+)?|\.\d+(?:[eE][-+]?\d+)?|inf|nan)"
WORD = rb"[^ \t\n\v\f\r]+"
VARS_LINE = re.compile(rb"^:?%s (?:CUSTOM .*|%s(?: %s){0,3})$" % (WORD, NUM, NUM), re.S)
UI_LINE = re.compile(rb"^(?:(?:CVAR|GROUP):%s -?\d+|UI:filter .*)$" % WORD, re.S)
SEGMENT_LINE = re.compile(rb"^(?:VERSION:2|SEGMENT:\d+|NAME:.*|LAYER:\d+|ENABLED:-?\d+|PARAMS:.*|LAYER_END|SEGMENT_END)$",
                          re.S)


def text_lines(data):
    return data.split(b"\n")[:-1] if data.endswith(b"\n") else None


def well_formed(name, data):
    """Whether data is something the program's writer of that file writes."""
    if data == b"":
        return name != SEGMENTS
    lines = text_lines(data)
    if lines is None:
        return False
    pattern = VARS_LINE if name.endswith(".vars") else UI_LINE if name == UI_STATE else SEGMENT_LINE
    if not all(pattern.match(line) for line in lines):
        return False
    return name != SEGMENTS or lines[0] == b"VERSION:2"


def entries(name, data):
    """What a tuning file holds, as a set of keys: variable names, ui state keys, segment names."""
    keys = set()
    for line in data.split(b"\n"):
        if name.endswith(".vars"):
            if VARS_LINE.match(line):
                keys.add(line.split(b" ", 1)[0])
        elif name == UI_STATE:
            if UI_LINE.match(line):
                keys.add(line.split(b" ", 1)[0])
        elif line.startswith(b"SEGMENT:") or line.startswith(b"NAME:"):
            keys.add(line)
    return keys


def tuning_problem(name, before, after, broken):
    """Why the tuning file after a run is not acceptable, or None. before: its bytes when the run started."""
    if after is None:
        return None if before is None else "%s lost" % name
    if before is not None and after == before:
        return None
    if not well_formed(name, after):
        return "%s left malformed (%d bytes, was %d)" % (name, len(after), len(before or b""))
    lost = entries(name, before or b"") - entries(name, after)
    if lost:
        return "%s lost %d entries (%s...)" % (name, len(lost), sorted(lost)[0].decode("utf-8", "replace"))
    if not broken and before is not None and sorted(text_lines(before) or []) != sorted(text_lines(after)):
        # An unbroken file that is rewritten must come back with the same lines.
        return "%s rewritten with other values" % name
    return None


# ---- runs ---------------------------------------------------------------------------------------------------
def sanitizer_env():
    env = dict(os.environ)
    env["ASAN_OPTIONS"] = "abort_on_error=0:exitcode=66:detect_leaks=1"
    env["UBSAN_OPTIONS"] = "print_stacktrace=1:halt_on_error=1:exitcode=66"
    env["LSAN_OPTIONS"] = "suppressions=%s:intercept_tls_get_addr=0" % os.path.join(ROOT, "tests", "lsan.supp")
    return env


def run_program(argv, cwd, log_path):
    with open(log_path, "wb") as log:
        proc = subprocess.Popen(argv, cwd=cwd, stdout=log, stderr=subprocess.STDOUT, env=sanitizer_env(),
                                start_new_session=True)
        try:
            code = proc.wait(timeout=TIMEOUT)
        except subprocess.TimeoutExpired:
            os.killpg(proc.pid, signal.SIGKILL)
            proc.wait()
            code = None
    with open(log_path, "rb") as f:
        return code, f.read().decode("utf-8", "replace")


def read_or_none(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except OSError:
        return None


def fresh_copy(where):
    shutil.rmtree(where, ignore_errors=True)
    os.makedirs(os.path.dirname(where), exist_ok=True)
    shutil.copytree(ASSETS, where, symlinks=True)


def tuning_names(directory):
    names = [n for n in os.listdir(directory) if n.endswith(".vars")]
    return sorted(set(names) | {SEGMENTS, UI_STATE})


class Case:
    def __init__(self, name, fault, time, build, label):
        self.name, self.fault, self.time, self.build, self.label = name, fault, time, build, label
        self.result, self.passed, self.log, self.how = "", False, "", ""

    @property
    def ident(self):
        return "%s-%s-%s" % (self.label, re.sub(r"[^A-Za-z0-9_.-]", "_", self.name or "all"), self.fault)


def frame_times(time, moments, policy):
    """The music times (as the frame tool's arguments) at which a case draws."""
    if time != "start":
        return ["%.3f" % float(time)]
    return ["%.3f" % t for t in (moments if policy == "segments" else moments[:1])]


def judge(case, code, log, baseline_lines, tuning_before, work):
    """Sets case.result and case.passed from the run's exit, log and the tuning files it left."""
    if code is None:
        return "timeout"
    if code < 0:
        return "signal %d" % -code
    for mark in SANITIZER_MARKS:
        if mark in log:
            return "sanitizer report (%s)" % mark
    if code not in (0, FATAL_EXIT):
        return "exit %d" % code
    for name, before in tuning_before.items():
        problem = tuning_problem(name, before, read_or_none(os.path.join(work, name)), name == case.name)
        if problem:
            return problem
    if code == FATAL_EXIT:
        return None
    if case.name is None:
        return None
    base = os.path.basename(case.name)
    lines = log.split("\n")
    # The frame tool's own lines name the scratch copy, whose name holds the file's: they do not count.
    names = [(case.name in line or base in line) and SCRATCH not in line for line in lines]
    new = [line.strip() not in baseline_lines and SCRATCH not in line for line in lines]
    if any(n and w for n, w in zip(names, new)):
        case.how = "runs, logged"
        return None
    # A loader that names the file as it starts on it and then reports what it met (a compiler's errors).
    for i, named in enumerate(names):
        if named and any(new[i + 1:i + 1 + AFTER_NAME]):
            case.how = "runs, logged after its name"
            return None
    for key in ((case.name, case.fault), (kind_of(case.name), case.fault)):
        if key in SILENT_BY_DESIGN:
            case.how = SILENT_BY_DESIGN[key]
            return None
    if is_tuning(case.name) and case.fault in ("missing", "empty"):
        case.how = "runs, silent: no state yet (a first run's case), rewritten whole"
        return None
    return "runs on, no line names the file"


def run_case(case, shot, times, baseline_lines, tries=2):
    work = os.path.join(SCRATCH, case.ident)
    fresh_copy(work)
    if case.name is not None:
        path = os.path.join(work, case.name)
        data = read_or_none(path) or b""
        broken = broken_bytes(case.name, data, case.fault)
        if broken == data and os.path.exists(path):
            case.passed, case.result = True, "as unbroken: the file is empty"
            shutil.rmtree(work, ignore_errors=True)
            return case
        if broken is None:
            if os.path.exists(path):
                os.remove(path)
        else:
            with open(path, "wb") as f:
                f.write(broken)
    tuning_before = {n: read_or_none(os.path.join(work, n)) for n in tuning_names(work)}
    out = os.path.join(SCRATCH, case.ident + "-frames")
    os.makedirs(out, exist_ok=True)
    code, log = run_program([shot, out] + times(case.time), work, os.path.join(SCRATCH, case.ident + ".log"))
    shutil.rmtree(out, ignore_errors=True)
    if code == -signal.SIGKILL and tries > 1:
        # Nothing here sends SIGKILL but the kernel's out-of-memory killer of a shared machine: the case runs
        # again on a fresh copy before it counts.
        return run_case(case, shot, times, baseline_lines, tries - 1)
    problem = judge(case, code, log, baseline_lines, tuning_before, work)
    case.passed = problem is None
    if case.passed:
        case.result = "exit 10" if code == FATAL_EXIT else case.how or "runs"
        shutil.rmtree(work, ignore_errors=True)
    else:
        case.result = "FAIL: " + problem
        # Only the tuning files stay for a look (a copy of assets/ per failed case adds up).
        for entry in os.listdir(work):
            full = os.path.join(work, entry)
            if not is_tuning(entry):
                shutil.rmtree(full, ignore_errors=True) if os.path.isdir(full) else os.remove(full)
    case.log = log
    return case


def disk_full_case(shot, times, label):
    """The unbroken copy on a tmpfs with no space left: the rewrites at exit must keep every tuning file whole."""
    mount = os.path.join(SCRATCH, label + "-diskfull")
    case = Case(None, "disk full", "start", shot, label)
    os.makedirs(mount, exist_ok=True)
    size = sum(os.path.getsize(os.path.join(d, f)) for d, _, fs in os.walk(ASSETS) for f in fs)
    mb = size // (1 << 20) + 4
    if subprocess.call(["mount", "-t", "tmpfs", "-o", "size=%dm" % mb, "tmpfs", mount]) != 0:
        case.result = "not run: cannot mount a tmpfs (needs root)"
        return case
    try:
        work = os.path.join(mount, "assets")
        shutil.copytree(ASSETS, work, symlinks=True)
        tuning_before = {n: read_or_none(os.path.join(work, n)) for n in tuning_names(work)}
        # Fill what is left, to the last byte.
        # Unbuffered, so that every write that fits lands and the first that does not fails at once.
        with open(os.path.join(mount, "filler"), "wb", buffering=0) as f:
            for block in (b"\0" * 65536, b"\0"):
                try:
                    while f.write(block):
                        pass
                except OSError:
                    pass
        out = os.path.join(SCRATCH, label + "-diskfull-frames")
        os.makedirs(out, exist_ok=True)
        code, log = run_program([shot, out] + times("start"), work, os.path.join(SCRATCH, label + "-diskfull.log"))
        problem = judge(case, code, log, set(), {}, work)
        for name, before in tuning_before.items():
            after = read_or_none(os.path.join(work, name))
            if problem is None and after != before:
                problem = "%s %s on the full disk" % (name, "lost" if after is None else "changed (%d bytes, was %d)"
                                                      % (len(after), len(before or b"")))
        if problem is None and not re.search(r"(previous|kept)", log):
            problem = "no line tells that a rewrite failed"
        case.passed = problem is None
        case.result = "every tuning file kept" if case.passed else "FAIL: " + problem
        case.log = log
        shutil.rmtree(out, ignore_errors=True)
    finally:
        subprocess.call(["umount", mount])
    return case


def list_files(build):
    """(time, name) for every file a whole run asks for, from asset_times on a scratch copy."""
    work = os.path.join(SCRATCH, "list")
    fresh_copy(work)
    listing = os.path.join(SCRATCH, "asset_times.txt")
    code, log = run_program([os.path.join(build, "asset_times"), listing], work, os.path.join(SCRATCH, "list.log"))
    if code != 0:
        sys.exit("fault_table: asset_times failed (exit %s), see %s/list.log" % (code, SCRATCH))
    files = []
    with open(listing) as f:
        for line in f:
            time, name = line.rstrip("\n").split(" ", 1)
            if os.path.isfile(os.path.join(ASSETS, name)) and name not in [n for _, n in files]:
                files.append((time, name))
    shutil.rmtree(work, ignore_errors=True)
    return files


def segment_moments():
    """A moment (8 rows) into every segment, in time order: each segment's first frames, first camera shot."""
    return [(row + 8) / music_pass.ROWS_PER_SECOND for row, _ in music_pass.segment_track(ASSETS)]


def baseline(shot, times, label):
    case = Case(None, "unbroken", "start", shot, label)
    run_case(case, shot, times, set())
    lines = {line.strip() for line in case.log.split("\n")}
    return case, lines


def markdown(cases, extra, files, how):
    kinds = []
    for _, name in files:
        if kind_of(name) not in kinds:
            kinds.append(kind_of(name))
    out = ["# Faults in the content files", "", "Runs of " + how + ".", ""]
    out.append("Summary by kind: cases passed / run for each fault.")
    out.append("")
    out.append("| kind | files | " + " | ".join(FAULTS) + " |")
    out.append("|---|---|" + "---|" * len(FAULTS))
    normal = cases
    for kind in kinds:
        names = [n for _, n in files if kind_of(n) == kind]
        row = ["%s" % kind, "%d" % len(names)]
        for fault in FAULTS:
            these = [c for c in normal if c.fault == fault and c.name in names]
            results = sorted({c.result for c in these if c.passed})
            cell = "%d/%d" % (sum(c.passed for c in these), len(these)) if these else "-"
            if results:
                cell += " (" + ", ".join(results) + ")"
            row.append(cell)
        out.append("| " + " | ".join(row) + " |")
    for these in (cases,):
        out += ["", "## Every file", "", "| file | kind | first read | " + " | ".join(FAULTS) + " |",
                "|---|---|---|" + "---|" * len(FAULTS)]
        for time, name in files:
            row = [c for c in these if c.name == name]
            if not row:
                continue
            cells = []
            for fault in FAULTS:
                c = [x for x in row if x.fault == fault]
                cells.append(c[0].result if c else "-")
            out.append("| %s | %s | %s | %s |" % (name, kind_of(name), time, " | ".join(cells)))
    if extra:
        out += ["", "## Whole-run cases", "", "| case | result |", "|---|---|"]
        for c in extra:
            out.append("| %s | %s |" % (c.fault, c.result))
    return "\n".join(out) + "\n"


def main():
    global SCRATCH
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--build", default=os.path.join(ROOT, "build"))
    ap.add_argument("--shot", default=os.path.join(ROOT, "build-asan", "shot"))
    ap.add_argument("--frames", choices=("first", "segments"), default="first")
    ap.add_argument("--jobs", type=int, default=4)
    ap.add_argument("--out", default=None)
    ap.add_argument("--only", action="append", default=[])
    ap.add_argument("--subset", action="store_true")
    ap.add_argument("--no-disk-full", action="store_true")
    ap.add_argument("--disk-full-only", action="store_true")
    ap.add_argument("--scratch", default=SCRATCH)
    args = ap.parse_args()
    args.build, args.shot = os.path.abspath(args.build), os.path.abspath(args.shot)
    SCRATCH = os.path.abspath(args.scratch)
    jobs = max(1, min(args.jobs, 4))
    out_path = args.out or os.path.join(args.build, "fault_table.md")
    if not os.access(args.shot, os.X_OK):
        sys.exit("fault_table: no %s (build it first)" % args.shot)
    os.makedirs(SCRATCH, exist_ok=True)
    label = "asan" if "asan" in args.shot else "normal"
    moments = segment_moments()
    times = lambda time: frame_times(time, moments, args.frames)

    files = list_files(args.build)
    for name in (UI_STATE, MUSIC, ARCHIVE):
        if name not in [n for _, n in files]:
            files.insert(0, ("start", name))
    if args.only:
        files = [(t, n) for t, n in files if any(text in n for text in args.only)]
    if args.subset:
        kinds, chosen = set(), []
        for t, n in files:
            if is_tuning(n) or kind_of(n) not in kinds:
                kinds.add(kind_of(n))
                chosen.append((t, n))
        files = chosen

    cases, extra = [], []
    base, baseline_lines = baseline(args.shot, times, label)
    extra.append(base)
    print("fault_table: baseline: %s" % base.result, flush=True)
    if not base.passed:
        sys.exit("fault_table: the unbroken run fails; see %s/%s.log" % (SCRATCH, base.ident))
    batch = []
    for t, n in [] if args.disk_full_only else files:
        for fault in FAULTS:
            if n == ARCHIVE and fault in ("missing", "truncated"):
                continue  # there is none in assets/: missing is the usual run, and half of nothing is empty
            batch.append(Case(n, fault, t, args.shot, label))
    failed = False
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        for c in pool.map(lambda c: run_case(c, args.shot, times, baseline_lines), batch):
            print("fault_table: %-52s %-9s %s" % (c.name, c.fault, c.result), flush=True)
            if not c.passed:
                failed = True
                with open(os.path.join(os.path.dirname(out_path), "fault-%s.log" % c.ident), "w") as f:
                    f.write(c.log)
            cases.append(c)
    if not args.no_disk_full and not args.only:
        c = disk_full_case(args.shot, times, label)
        print("fault_table: disk full at exit: %s" % c.result, flush=True)
        failed = failed or not c.passed
        extra.append(c)
    with open(out_path, "w") as f:
        f.write(markdown(cases, extra, files, "%s, frames: %s" % (args.shot, args.frames)))
    print("fault_table: table in %s" % out_path)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())

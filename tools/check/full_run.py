#!/usr/bin/env python3
# full_run.py - the real program, windowed under Xvfb, plays the whole music on a scratch copy of assets/ and is
# watched while it does:
#   1. its resident memory (VmRSS), sampled every ten seconds, grows only while a segment is drawn for the first
#      time (its first frames upload what it draws: geometry is uploaded when first bound, the blur targets when
#      first attached, and the GL driver compiles its own variants of each program at its first draws), never
#      in between;
#   2. after "mainloop!" it opens no file until the close but the camera paths that the Effect layer reads when
#      the chosen path changes (as it is designed to), and its log holds no shader build and no image, mesh,
#      scene, track or file load line;
#   3. at the close it writes its tuning files back, and every file of the scratch copy is then byte for byte
#      what it was before the run.
# With no sound card the music's clock runs silently and stops at the end of the music; the program plays on
# there, so it is sent SIGTERM (a close request, as closing the window is) once the music has ended.
# Exits 0 when every check passes, 1 when one fails, 2 when the run itself could not be made.
"""Usage: full_run.py [--build DIR] [--assets DIR] [--work DIR] [--display :N] [--rss-slack-mib M] [--seconds S]

Without --display the program gets a server of its own (xvfb-run -a, 1920x1080x24). --seconds shortens the run
(the music's length by default; a shorter run skips nothing but the later part of the music)."""

import argparse
import difflib
import os
import re
import shutil
import signal
import subprocess
import sys
import threading
import time

import music_pass  # the music's end and the sync-track sources, as the frame check reads them

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))

# The files the program rewrites at exit: every vars file it lists (tweak/vars), the timeline
# (post/fx_segments) and the editor's window state (app/ui_state).
TUNING_FILES = ["default.vars", "default_distort.vars", "demo.segments", "ui_state.ini"]

# Opens that are the system's own business, not content: kernel and device files (/proc, /sys, /dev: the GL
# driver's render nodes, the terminal, and the sound library's probe of every card, /dev/aloadC<n> and
# /dev/snd/controlC<n> with its configuration under /usr/share/alsa, which the audio output's device watch
# repeats every few seconds while no card is there), the shared libraries and the system's configuration that
# the driver and the C library load on demand (/usr, /lib, /etc), and Mesa's shader disk cache under the user's
# cache directory (the driver looks up there the variants it compiles at a program's first draws; it holds
# nothing the program reads as content).
IGNORED_PREFIXES = ["/proc/", "/sys/", "/dev/", "/usr/", "/lib/", "/lib64/", "/etc/"]

# Log lines that show a program being built or content being read: the shader module's build steps, the image,
# mesh, scene, overlay and track loaders, and the data layer's file reads. Every other line after "mainloop!" is
# printed as well.
BUILD_FUNCTIONS = [
    "shaderBuildVertexFromFile", "shaderBuildFragmentFromFile", "shaderBuildGenericFromFile", "shaderBuildProgram",
    "shaderBuildProgramCompute", "shaderstatus", "shaderPreprocessInclude", "shaderReloadProgram",
    "shaderParseUniforms",
]
LOAD_FUNCTIONS = [
    "imgLoadType", "imgLoadPVR", "entLoad", "entLoadFile", "entLoadLWO", "scnLoadLWS",
    "scnLoadObjectTextures", "load_overlays", "syncLoadTrack", "syncFindOrLoadTrack", "dataLoadFile",
    "dataFileRead", "dataTuningFileOpen",
]

# Read after start-up by design: a camera path, when the timeline's choice of path changes.
ALLOWED_PREFIXES = ["recorder_motions/"]

OPEN_RE = re.compile(r'\b(open|openat|creat)\((?:AT_FDCWD, |-?\d+, )?"((?:[^"\\]|\\.)*)"(?:, ([A-Z_|]+))?')
RENAME_RE = re.compile(r'\b(rename|renameat|renameat2)\((?:AT_FDCWD, |-?\d+, )?"((?:[^"\\]|\\.)*)", '
                       r'(?:AT_FDCWD, |-?\d+, )?"((?:[^"\\]|\\.)*)"')
RESULT_RE = re.compile(r"= (-?\d+)(?: ([A-Z]+))?")
MARKERS = {"mainloop": re.compile(r'\bwrite\(1, "mainloop!\\n"'),
           "destroy": re.compile(r'\bwrite\(1, "destroy window\\n"')}
LOG_PREFIX_RE = re.compile(r"\[\s*([A-Za-z_:]+)\s*:\s*-?\d+\s*\]")


def log(text):
    sys.stdout.write(text + "\n")
    sys.stdout.flush()


def read_tree(top):
    files = {}
    for base, _, names in os.walk(top):
        for name in names:
            path = os.path.join(base, name)
            with open(path, "rb") as f:
                files[os.path.relpath(path, top)] = f.read()
    return files


def rss_kib(pid):
    try:
        with open("/proc/%d/status" % pid) as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return None


def find_descendant(root_pid, exe):
    """The first process under root_pid (itself included) whose executable is exe."""
    todo = [root_pid]
    while todo:
        pid = todo.pop(0)
        try:
            if os.path.realpath("/proc/%d/exe" % pid) == exe:
                return pid
        except OSError:
            pass
        for task in os.listdir("/proc/%d/task" % pid) if os.path.isdir("/proc/%d/task" % pid) else []:
            try:
                with open("/proc/%d/task/%s/children" % (pid, task)) as f:
                    todo.extend(int(c) for c in f.read().split())
            except OSError:
                pass
    return None


def unescape(text):
    return text.encode("latin-1", "backslashreplace").decode("unicode_escape", "replace")


def parse_trace(path):
    """Splits the trace at the program's two stdout markers: returns (found markers, [(phase, event)]) where
    phase is 'startup', 'loop' or 'exit' and event is ('open', path, flags, result) or ('rename', from, to)."""
    phase = "startup"
    found = set()
    events = []
    pending = {}  # pid -> the first half of an unfinished call
    with open(path, errors="replace") as f:
        for line in f:
            parts = line.rstrip("\n").split(" ", 2)
            if len(parts) < 3:
                continue
            pid, rest = parts[0], parts[2]
            if "<unfinished ...>" in rest:
                pending[pid] = rest.split("<unfinished ...>")[0]
                continue
            m = re.match(r"<\.\.\. \w+ resumed>(.*)", rest)
            if m:
                rest = pending.pop(pid, "") + m.group(1)
            for name, marker in MARKERS.items():
                if marker.search(rest):
                    found.add(name)
                    phase = "loop" if name == "mainloop" else "exit"
            result = RESULT_RE.search(rest.rsplit(")", 1)[-1] if ")" in rest else "")
            outcome = (result.group(2) or "ok") if result and result.group(1).startswith("-") else "ok"
            m = OPEN_RE.search(rest)
            if m:
                events.append((phase, ("open", unescape(m.group(2)), m.group(3) or "", outcome)))
                continue
            m = RENAME_RE.search(rest)
            if m:
                events.append((phase, ("rename", unescape(m.group(2)), unescape(m.group(3)), outcome)))
    return found, events


def program_end(trace, pid):
    """How the program's process ended, from strace's last line about it."""
    end = "no end in the trace"
    with open(trace, errors="replace") as f:
        for line in f:
            if line.startswith("%d " % pid) and "+++" in line:
                end = line.split("+++")[1].strip()
    if "SIGKILL" in end:
        end += "; the kernel's out-of-memory killer logs to dmesg"
    return end


def ignored(path, work, cache_dirs):
    absolute = os.path.normpath(os.path.join(work, path))
    if absolute == work or absolute.startswith(work + os.sep):
        return False
    return any(absolute.startswith(p) for p in IGNORED_PREFIXES) or \
        any(absolute == c or absolute.startswith(c + os.sep) for c in cache_dirs)


def summarise(paths, cache_dirs):
    """The ignored opens by kind with their counts: numbered device files folded into one pattern, the files of a
    cache directory into the directory."""
    counts = {}
    for p in paths:
        key = re.sub(r"\d+$", "N", p)
        for c in cache_dirs:
            if p.startswith(c + os.sep):
                key = os.path.join(c, p[len(c) + 1:].split(os.sep)[0], "...")
        counts[key] = counts.get(key, 0) + 1
    return (": " + ", ".join("%s x%d" % (k, n) for k, n in sorted(counts.items()))) if counts else ""


def log_lines_after_mainloop(text):
    at = text.find("mainloop!\n")
    if at < 0:
        return []
    end = text.find("destroy window\n", at)
    return text[at:end if end >= 0 else len(text)].splitlines()


def segment_starts(assets):
    """[(seconds, segment)] where the "fx_idx" track enters a segment not shown before, the start at 0 included."""
    starts, seen = [], set()
    for row, segment in music_pass.segment_track(assets):
        if segment not in seen:
            seen.add(segment)
            starts.append((row / music_pass.ROWS_PER_SECOND, segment))
    return starts


def camera_changes(assets, seconds):
    """How many times the "fx_cam_idx" track changes the camera path within the first seconds of the music."""
    keys = [(row / music_pass.ROWS_PER_SECOND, int(value + 0.5))
            for row, value in music_pass.track_keys(assets, "sync_fx-3Acam_idx.track.txt")]
    return sum(1 for (_, a), (at, b) in zip(keys, keys[1:]) if a != b and at < seconds - 1.0)


def flat_report(series, starts, slack_kib):
    """series: [(seconds, KiB)] every ten seconds. The growth from one sample to the next counts unless a segment
    not shown before began in that interval or the one before (its first frames; a frame takes seconds on a loaded
    machine); from the 20 s sample on, the counted growth must stay under the slack. Returns (ok, lines)."""
    counted, lines = 0, []
    for (t0, k0), (t1, k1) in zip(series, series[1:]):
        if t0 < 20.0:
            continue
        first = [s for at, s in starts if t0 - 10.0 < at <= t1]
        growth = k1 - k0
        if first:
            note = "first frames of segment %s" % ", ".join(str(s) for s in first)
        else:
            note = "counted"
            counted += max(0, growth)
        lines.append("%5.0f-%3.0f s: %+7.1f MiB (%s)" % (t0, t1, growth / 1024.0, note))
    later = [kib for t, kib in series if t >= 20.0]
    if len(later) < 2:
        return False, lines + ["too few samples after 20 s (%d)" % len(later)]
    lines.append("from 20 s: min %.1f MiB, max %.1f MiB; growth outside first frames %.1f MiB (bound %.1f MiB)" % (
        min(later) / 1024.0, max(later) / 1024.0, counted / 1024.0, slack_kib / 1024.0))
    return counted < slack_kib, lines


def main():
    parser = argparse.ArgumentParser(usage=__doc__)
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--assets", default=os.path.join(ROOT, "assets"))
    parser.add_argument("--work", default="/tmp/%s/full_run" % os.environ.get("USER", "fullrun"))
    parser.add_argument("--display", default="")
    parser.add_argument("--rss-slack-mib", type=float, default=16.0)
    parser.add_argument("--seconds", type=float, default=0.0)
    args = parser.parse_args()

    demo = os.path.realpath(os.path.join(args.build, "demo"))
    if not os.access(demo, os.X_OK):
        log("full_run: no program at %s (build it first)" % demo)
        return 2
    if not shutil.which("strace"):
        log("full_run: strace is not installed (tools/install_deps.sh installs it)")
        return 2
    length = music_pass.music_end()
    play = args.seconds if args.seconds > 0 else length

    work = os.path.realpath(args.work)
    scratch = os.path.join(work, "assets")
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    shutil.copytree(args.assets, scratch, symlinks=True)
    before = read_tree(scratch)
    trace = os.path.join(work, "trace.txt")
    log_path = os.path.join(work, "demo.log")

    command = ["strace", "-f", "-q", "-tt", "--seccomp-bpf", "-s", "64", "-o", trace,
               "-e", "trace=open,openat,creat,rename,renameat,renameat2,write", demo, "-win"]
    env = dict(os.environ)
    if args.display:
        env["DISPLAY"] = args.display
    else:
        command = ["xvfb-run", "-a", "-s", "-screen 0 1920x1080x24"] + command
    log("full_run: %s on %s, music %.1f s, playing %.1f s" % (demo, scratch, length, play))
    out = open(log_path, "wb")
    runner = subprocess.Popen(command, cwd=scratch, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                              start_new_session=True)
    seen_mainloop = threading.Event()
    stream = []

    def pump():
        for chunk in iter(lambda: runner.stdout.readline(), b""):
            out.write(chunk)
            out.flush()
            stream.append(chunk)
            if chunk.startswith(b"mainloop!"):
                seen_mainloop.set()

    reader = threading.Thread(target=pump, daemon=True)
    reader.start()

    failures = []
    pid = None
    started = time.time()
    while not seen_mainloop.wait(1.0):
        if runner.poll() is not None or time.time() - started > 900:
            break
    if not seen_mainloop.is_set():
        log("full_run: the program never reached its main loop (log: %s)" % log_path)
        if runner.poll() is None:
            os.killpg(runner.pid, signal.SIGKILL)
        return 2
    loop_start = time.time()
    log("full_run: start-up took %.1f s" % (loop_start - started))
    for _ in range(50):
        pid = find_descendant(runner.pid, demo)
        if pid:
            break
        time.sleep(0.1)
    if not pid:
        log("full_run: the program's process was not found")
        os.killpg(runner.pid, signal.SIGKILL)
        return 2

    # One sample at the main loop's start and one every ten seconds of music after it.
    series = []
    next_sample = 0.0
    while True:
        now = time.time() - loop_start
        if now >= next_sample:
            kib = rss_kib(pid)
            if kib is None:
                break
            series.append((next_sample, kib))
            log("full_run: %6.1f s  VmRSS %8d KiB (%.1f MiB)" % (next_sample, kib, kib / 1024.0))
            next_sample += 10.0
        if now >= play + 2.0 or runner.poll() is not None:
            break
        time.sleep(min(0.5, max(0.05, next_sample - now)))

    exited_early = runner.poll() is not None or rss_kib(pid) is None
    if exited_early:
        try:
            runner.wait(timeout=60)
        except subprocess.TimeoutExpired:
            os.killpg(runner.pid, signal.SIGKILL)
            runner.wait()
        failures.append("the program ended %.1f s into the music, before its end (%s)" % (
            time.time() - loop_start, program_end(trace, pid)))
    else:
        log("full_run: music over at %.1f s, asking the program to close (SIGTERM)" % (time.time() - loop_start))
        os.kill(pid, signal.SIGTERM)
        try:
            runner.wait(timeout=300)
        except subprocess.TimeoutExpired:
            failures.append("the program did not close within 300 s of SIGTERM")
            os.killpg(runner.pid, signal.SIGKILL)
            runner.wait()
    reader.join(10)
    out.close()
    text = b"".join(stream).decode("utf-8", "replace")
    if not exited_early and runner.returncode != 0:
        failures.append("the program's exit status is %s" % runner.returncode)
    if "done!" not in text:
        failures.append('the log does not end with "done!"')

    # 1. memory
    ok, lines = flat_report(series, segment_starts(scratch), args.rss_slack_mib * 1024.0)
    for line in lines:
        log("full_run: VmRSS " + line)
    if not ok:
        failures.append("resident memory not shown flat: " + lines[-1])

    # 2. files opened and log lines after start-up
    found, events = parse_trace(trace)
    for marker in ("mainloop", "destroy"):
        if marker not in found:
            failures.append("the trace holds no write of the %s marker" % marker)
    cache_dirs = [os.path.join(os.environ.get("XDG_CACHE_HOME") or os.path.expanduser("~/.cache"))]
    if os.environ.get("MESA_SHADER_CACHE_DIR"):
        cache_dirs.append(os.environ["MESA_SHADER_CACHE_DIR"])
    cache_dirs = [os.path.realpath(c) for c in cache_dirs]
    loop_opens = [e for phase, e in events if phase == "loop" and e[0] == "open"]
    allowed = [e for e in loop_opens if any(e[1].startswith(p) for p in ALLOWED_PREFIXES)]
    counted = [e for e in loop_opens if not ignored(e[1], scratch, cache_dirs) and e not in allowed]
    skipped = [e[1] for e in loop_opens if ignored(e[1], scratch, cache_dirs)]
    log("full_run: %d files opened after mainloop! before the close, %d of them ignored as the system's own%s" % (
        len(loop_opens), len(loop_opens) - len(counted) - len(allowed), summarise(skipped, cache_dirs)))
    log("full_run: %d camera paths read when the chosen path changed: %s" % (
        len(allowed), " ".join(e[1] for e in allowed)))
    # Each change of camera path is read by the first frame after it: fewer reads mean frames came too slowly
    # to see every shot (a loaded machine), and the checks above saw less of the demo than they should.
    shots = camera_changes(scratch, play)
    if len(allowed) < shots:
        failures.append("the run saw %d of the %d changes of camera path: frames came too slowly" % (
            len(allowed), shots))
    for e in counted:
        log("full_run:   opened after start-up: %s (%s, %s)" % (e[1], e[2], e[3]))
    if counted:
        failures.append("%d files opened after start-up" % len(counted))
    lines = log_lines_after_mainloop(text)
    bad = []
    for line in lines:
        m = LOG_PREFIX_RE.search(line)
        if m and (m.group(1) in BUILD_FUNCTIONS or m.group(1) in LOAD_FUNCTIONS):
            bad.append(line)
    log("full_run: %d log lines between mainloop! and the close, %d of them build or load lines:" % (
        len(lines) - 1, len(bad)))
    for line in lines[1:40]:
        log("full_run:   %s %s" % ("BAD" if line in bad else "   ", re.sub(r"\x1b\[[0-9;]*m", "", line)))
    if bad:
        failures.append("%d shader build or load lines after start-up" % len(bad))

    # 3. the tuning files at the close
    exit_events = [e for phase, e in events if phase == "exit" and e[3] == "ok"]
    replaced = set()
    for e in exit_events:
        if e[0] == "rename":
            replaced.add(os.path.relpath(os.path.normpath(os.path.join(scratch, e[2])), scratch))
    after = read_tree(scratch)
    for name in TUNING_FILES:
        if name not in before:
            log("full_run: %-22s not in assets/, skipped" % name)
            continue
        written = name in replaced
        same = after.get(name) == before[name]
        log("full_run: %-22s %s, %s" % (name, "rewritten at the close" if written else "NOT rewritten",
                                          "byte for byte equal" if same else "DIFFERS"))
        if not written:
            failures.append("%s was not rewritten at the close" % name)
        if not same:
            failures.append("%s differs from what was read" % name)
            old = before[name].decode("utf-8", "replace").splitlines()
            new = after.get(name, b"").decode("utf-8", "replace").splitlines()
            for d in list(difflib.unified_diff(old, new, "read", "written", lineterm="", n=1))[:40]:
                log("full_run:   " + d)
    for name in sorted(set(before) | set(after)):
        if name in TUNING_FILES or before.get(name) == after.get(name):
            continue
        state = "new" if name not in before else "removed" if name not in after else "changed"
        log("full_run: %s %s by the run" % (name, state))
        failures.append("%s %s by the run" % (name, state))

    log("full_run: trace %s, log %s" % (trace, log_path))
    for f in failures:
        log("full_run: FAIL: " + f)
    log("full_run: %s" % ("FAILED" if failures else "passed"))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

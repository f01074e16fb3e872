#!/usr/bin/env python3
# check_mp3.py - decodes an MP3 with libmpg123 (the library the demo plays it with) and prints its format and peak.
# Standard library only (ctypes); exits 1 when the file does not decode or its peak reaches MAX_DBFS.
"""Usage: check_mp3.py FILE.mp3 [MAX_DBFS]   (default -1.0)"""

import array
import ctypes
import ctypes.util
import math
import sys

MPG123_OK = 0
MPG123_DONE = -12
MPG123_NEW_FORMAT = -11
MPG123_ENC_SIGNED_16 = 0xD0


def main():
    if len(sys.argv) < 2:
        sys.stderr.write(__doc__ + "\n")
        return 2
    path = sys.argv[1]
    limit = float(sys.argv[2]) if len(sys.argv) > 2 else -1.0
    name = ctypes.util.find_library("mpg123") or "libmpg123.so.0"
    lib = ctypes.CDLL(name)
    lib.mpg123_new.restype = ctypes.c_void_p
    lib.mpg123_new.argtypes = [ctypes.c_char_p, ctypes.POINTER(ctypes.c_int)]
    lib.mpg123_plain_strerror.restype = ctypes.c_char_p
    for fn in ("mpg123_open", "mpg123_getformat", "mpg123_read", "mpg123_close", "mpg123_delete",
               "mpg123_format_none", "mpg123_format"):
        getattr(lib, fn).argtypes = None
    lib.mpg123_init()
    err = ctypes.c_int(0)
    mh = ctypes.c_void_p(lib.mpg123_new(None, ctypes.byref(err)))
    if not mh.value:
        print("check_mp3: mpg123_new failed: %s" % lib.mpg123_plain_strerror(err.value).decode())
        return 1
    # Ask for the format the demo's player uses, so a file in any other rate or layout fails here.
    lib.mpg123_format_none(mh)
    lib.mpg123_format(mh, ctypes.c_long(44100), ctypes.c_int(2), ctypes.c_int(MPG123_ENC_SIGNED_16))
    if lib.mpg123_open(mh, path.encode()) != MPG123_OK:
        print("check_mp3: cannot open %s" % path)
        return 1
    rate, channels, enc = ctypes.c_long(0), ctypes.c_int(0), ctypes.c_int(0)
    if lib.mpg123_getformat(mh, ctypes.byref(rate), ctypes.byref(channels), ctypes.byref(enc)) != MPG123_OK:
        print("check_mp3: no audio format in %s" % path)
        return 1
    buf = ctypes.create_string_buffer(1 << 16)
    done = ctypes.c_size_t(0)
    frames = 0
    peak = 0
    while True:
        rc = lib.mpg123_read(mh, buf, ctypes.c_size_t(len(buf)), ctypes.byref(done))
        if done.value:
            pcm = array.array("h", buf.raw[:done.value])
            frames += len(pcm) // 2
            peak = max(peak, max(pcm), -min(pcm))
        if rc == MPG123_DONE:
            break
        if rc not in (MPG123_OK, MPG123_NEW_FORMAT):
            print("check_mp3: decode error: %s" % lib.mpg123_plain_strerror(rc).decode())
            return 1
    lib.mpg123_close(mh)
    lib.mpg123_delete(mh)
    peakDb = 20.0 * math.log10(peak / 32768.0) if peak else -200.0
    print("check_mp3: %s: %d Hz, %d channels, %d frames = %.3f s, peak %.2f dBFS" % (
        path, rate.value, channels.value, frames, frames / float(rate.value or 1), peakDb))
    if rate.value != 44100 or channels.value != 2 or frames == 0:
        print("check_mp3: expected 44100 Hz stereo audio")
        return 1
    if peakDb >= limit:
        print("check_mp3: peak %.2f dBFS is not below %.2f dBFS" % (peakDb, limit))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())

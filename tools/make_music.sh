#!/usr/bin/env bash
# make_music.sh - synthesises the demo's music from the note lists in tools/music/compose.py (sox, lame, python3).
# Writes assets/zq2018/music.mp3 and tools/music_sections.txt; deterministic, every noise source is seeded.
# Usage: tools/make_music.sh [--spectrogram OUT.png]
set -euo pipefail

usage() { echo "Usage: tools/make_music.sh [--spectrogram OUT.png]" >&2; exit 2; }

spectrogram=""
while [ $# -gt 0 ]; do
  case "$1" in
    --spectrogram) [ $# -ge 2 ] || usage; spectrogram="$2"; shift 2 ;;
    -h|--help) usage ;;
    *) usage ;;
  esac
done

for tool in sox soxi lame python3; do
  command -v "$tool" >/dev/null || { echo "make_music: $tool is missing (tools/install_deps.sh installs it)" >&2; exit 1; }
done

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
outdir="$root/assets/zq2018"
out="$outdir/music.mp3"
sections="$root/tools/music_sections.txt"
work="$(mktemp -d "${TMPDIR:-/tmp}/make_music.XXXXXX")"
trap 'rm -rf "$work"' EXIT

mkdir -p "$outdir"
python3 "$root/tools/music/compose.py" "$work" "$work/music.wav" "$sections"

# CBR 160 kbps joint stereo; the encoder's LAME tag carries delay and padding, so gapless decoders (libmpg123)
# return exactly the samples of the WAV and the row clock stays on the beat.
lame --silent --cbr -b 160 -q 2 -m j --noreplaygain "$work/music.wav" "$work/music.mp3"
mv "$work/music.mp3" "$out"

# Checks: decode with lame and libmpg123, length and peak of the decoded audio.
lame --silent --decode "$out" "$work/decoded.wav"
wav_samples="$(soxi -s "$work/music.wav")"
echo "make_music: $out: $(stat -c %s "$out") bytes, $(soxi -d "$work/decoded.wav") decoded, $wav_samples samples in the master"
sox "$work/decoded.wav" -n stat 2>&1 | grep -E "Length|Maximum amplitude|Minimum amplitude|RMS +amplitude" | sed 's/^/make_music:   /'
if [ -n "$spectrogram" ]; then
  sox "$work/decoded.wav" -n spectrogram -t "zq2018 music" -o "$spectrogram"
  echo "make_music: spectrogram in $spectrogram"
fi
python3 "$root/tools/music/check_mp3.py" "$out" -1.0
echo "make_music: sections in $sections"

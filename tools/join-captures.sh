#!/usr/bin/env bash
# Joins the parts of one capture (lumaris --capture PART.mkv --chunk K/N, rendered anywhere, in any order)
# into one file: the video streams are appended as they are, and the music is encoded once for the whole
# range, in step with its first frame as a single capture has it, so no seam can be heard. Each part names
# its chunk and range in its track's title; the parts must be one range, one size and one rate, every
# chunk there once. On any failure no output is left behind.
# Usage: tools/join-captures.sh [--music FILE] OUT.mkv|OUT.mp4 PART.mkv...
set -euo pipefail

me=$(basename "$0")
fail() { echo "$me: $*" >&2; exit 1; }
usage() { echo "usage: $me [--music FILE] OUT.mkv|OUT.mp4 PART.mkv... (parts made with --chunk K/N)" >&2; exit 2; }

music=./Lumaris.mp3
if [ "${1:-}" = --music ]; then
  [ $# -ge 2 ] || usage
  music=$2
  shift 2
fi
[ $# -ge 2 ] || usage
out=$1
shift
case "$out" in *.mkv | *.mp4) ;; *) usage ;; esac
for tool in mkvmerge jq gst-launch-1.0; do
  command -v "$tool" >/dev/null || fail "$tool is missing (Debian packages mkvtoolnix, jq, gstreamer1.0-tools)"
done
[ -r "$music" ] || fail "can't read the music $music (--music FILE)"

# One line per part: first end chunk chunks range-first range-end size frame-ns codec path
describe() {
  local part=$1 info title
  info=$(mkvmerge -J "$part" 2>/dev/null) || fail "$part: not a video file mkvmerge can read"
  title=$(jq -r '[.tracks[] | select(.type == "video")][0].properties.tag_title // ""' <<<"$info" | tr -d '"\\')
  [[ "$title" =~ ^lumaris\ chunk\ ([0-9]+)/([0-9]+)\ frames\ ([0-9]+):([0-9]+)\ of\ ([0-9]+):([0-9]+)$ ]] ||
    fail "$part: not a part made with lumaris --capture --chunk K/N"
  local k=${BASH_REMATCH[1]} n=${BASH_REMATCH[2]} a=${BASH_REMATCH[3]} b=${BASH_REMATCH[4]}
  local r=${BASH_REMATCH[5]} s=${BASH_REMATCH[6]}
  local size frame duration codec
  size=$(jq -r '[.tracks[] | select(.type == "video")][0].properties.pixel_dimensions' <<<"$info")
  frame=$(jq -r '[.tracks[] | select(.type == "video")][0].properties.default_duration' <<<"$info")
  codec=$(jq -r '[.tracks[] | select(.type == "video")][0].properties.codec_id' <<<"$info")
  duration=$(jq -r '.container.properties.duration // 0' <<<"$info")
  # A part cut short (its render was killed) lacks frames.
  local frames=$(((duration + frame / 2) / frame))
  [ "$frames" -eq $((b - a)) ] || fail "$part: $frames frames, but chunk $k/$n holds frames $a to $((b - 1)) ($((b - a)))"
  echo "$a $b $k $n $r $s $size $frame $codec $part"
}

lines=()
for part in "$@"; do
  [ -f "$part" ] || fail "$part: no such part"
  lines+=("$(describe "$part")")
done
mapfile -t sorted < <(printf '%s\n' "${lines[@]}" | sort -n -k1,1 -k2,2)

read -r a0 _ k0 n0 r0 s0 size0 frame0 codec0 part0 <<<"${sorted[0]}"
next=$r0
prev=""
for line in "${sorted[@]}"; do
  read -r a b k n r s size frame codec part <<<"$line"
  [ "$r:$s:$n" = "$r0:$s0:$n0" ] ||
    fail "$part is chunk $k/$n of frames $r:$s, $part0 is chunk $k0/$n0 of frames $r0:$s0: not one capture"
  [ "$size" = "$size0" ] || fail "$part is $size, $part0 is $size0"
  [ "$frame" = "$frame0" ] || fail "$part has frames of $frame ns, $part0 of $frame0 ns"
  [ "$codec" = "$codec0" ] || fail "$part is $codec, $part0 is $codec0"
  if [ "$a" -lt "$next" ]; then
    fail "$part (frames $a:$b) doubles frames of $prev"
  elif [ "$a" -gt "$next" ]; then
    fail "frames $next to $((a - 1)) are missing: no part before $part${prev:+, after $prev}"
  fi
  next=$b
  prev=$part
done
[ "$next" -eq "$s0" ] || fail "frames $next to $((s0 - 1)) are missing: no part after $prev"
if [[ "$out" == *.mp4 ]] && [ "$codec0" != V_MPEG4/ISO/AVC ]; then
  fail "$codec0 video goes in .mkv only"
fi

work=$(mktemp -d "$(dirname "$out")/.join.XXXXXX")
trap 'rm -rf "$work"' EXIT

# The music under frames r0 to s0 - 1, fed from one AAC frame (1024 samples) later and one frame shorter:
# the encoder's priming puts it back in step, as the capture does.
rate=48000 priming=1024
first=$(((r0 * frame0 * rate + 500000000) / 1000000000 + priming))
count=$((((s0 - r0) * frame0 * rate + 500000000) / 1000000000 - priming))
gst-launch-1.0 -q filesrc location="$music" ! decodebin ! audioconvert ! audioresample ! \
  audio/x-raw,format=S16LE,layout=interleaved,rate=$rate,channels=2 ! filesink location="$work/music.raw" >/dev/null ||
  fail "can't decode the music $music"
dd if="$work/music.raw" of="$work/range.raw" iflag=skip_bytes,count_bytes skip=$((first * 4)) count=$((count * 4)) \
  status=none
[ -s "$work/range.raw" ] || fail "the music $music ends before frame $r0"
gst-launch-1.0 -q filesrc location="$work/range.raw" ! \
  rawaudioparse format=pcm pcm-format=s16le sample-rate=$rate num-channels=2 ! audioconvert ! \
  avenc_aac bitrate=192000 ! aacparse ! matroskamux ! filesink location="$work/music.mka" >/dev/null ||
  fail "can't encode the music"

args=()
for line in "${sorted[@]}"; do
  read -r _ _ _ _ _ _ _ _ _ part <<<"$line"
  [ ${#args[@]} -eq 0 ] || args+=(+)
  args+=(--no-audio --no-track-tags "$part")
done
# mkvmerge warns about tiny timestamp gaps between parts (exit 1) but writes the file; 2 is an error.
status=0
mkvmerge --quiet -o "$work/joined.mkv" "${args[@]}" "$work/music.mka" || status=$?
[ "$status" -le 1 ] || fail "mkvmerge could not join the parts"
if [[ "$out" == *.mp4 ]]; then
  gst-launch-1.0 -q filesrc location="$work/joined.mkv" ! matroskademux name=d \
    d.video_0 ! queue ! video/x-h264 ! mp4mux name=m ! filesink location="$work/joined.mp4" \
    d.audio_0 ! queue ! audio/mpeg ! m. >/dev/null || fail "can't write $out"
  mv -f "$work/joined.mp4" "$out"
else
  mv -f "$work/joined.mkv" "$out"
fi

#!/usr/bin/env bash
# Installs the Debian packages of one or more sets; only what is missing.
#   scripts/install-deps.sh SET...     install the sets (as root; an ordinary user is told the sudo command)
#   scripts/install-deps.sh --list SET the set's packages, one a line
# Sets: run (build and play the program, make its package), farm (run + join captures, render on many
# machines), test (farm + what ./test.sh needs), ci (test + sanitizers and fuzzing). Each set holds the ones
# before it. Quiet when everything is there; otherwise one line on standard error says what it installs.
# The run set starts no service: the servers the tests use come with test, and no service a test or CI
# install brings is left enabled or running (the tests start their own).
set -euo pipefail

RUN=(
  # build
  build-essential cmake ninja-build pkg-config git
  libsdl2-dev libepoxy-dev libimgui-dev libcli11-dev
  libpugixml-dev libstb-dev libmeshoptimizer-dev libsquish-dev
  libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev libmp3lame-dev zlib1g-dev
  # play: GL on Mesa, media plugins
  libgl1-mesa-dri libegl1 libegl-mesa0 libgles2
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-libav gstreamer1.0-alsa
  # capture: x264enc (ugly); voaacenc (bad) keeps libav out of a capture's memory
  gstreamer1.0-plugins-ugly gstreamer1.0-plugins-bad
  # the package (cpack -G DEB): the manual page from --help; CPack's shlibdeps (dpkg-shlibdeps, file)
  help2man dpkg-dev file
)
FARM=(
  # joining chunks: mkvmerge joins the parts, jq reads their descriptions from mkvmerge -J, gst-launch-1.0
  # encodes the music once
  mkvtoolnix jq gstreamer1.0-tools
  # rendering on many machines: GNU parallel over ssh (rsync brings the parts back)
  parallel rsync openssh-client
)
TEST=(
  # the tests start an sshd of their own, and a one-node Slurm cluster (slurmctld, slurmd, munge)
  openssh-server slurmctld slurmd slurm-client munge
  # the package's checks
  lintian desktop-file-utils man-db
  # test
  libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth locales nlohmann-json3-dev
  # a Wayland compositor (weston, inside Xvfb) with libdecor's decorations, where the program runs on SDL's
  # wayland driver; a small window manager (openbox) whose close box wmctrl presses; xdotool moves the pointer
  weston libdecor-0-plugin-1-cairo openbox wmctrl xdotool
  # the browser build's tests: Debian's Chromium driven by puppeteer-core on Node (npm only where the
  # command is missing: web/test/run.sh)
  chromium nodejs
)
CI=(
  # sanitizer builds and libFuzzer targets
  clang-14 libclang-rt-14-dev
)
SETS="run farm test ci"

packages_of() {   # packages_of SET: the set's packages, with those of the sets it holds
  case $1 in
    run) printf '%s\n' "${RUN[@]}" ;;
    farm) packages_of run; printf '%s\n' "${FARM[@]}" ;;
    test) packages_of farm; printf '%s\n' "${TEST[@]}" ;;
    ci) packages_of test; printf '%s\n' "${CI[@]}" ;;
    *) echo "install-deps: no set \"$1\" (sets: $SETS)" >&2; return 2 ;;
  esac
}

usage() { echo "usage: install-deps.sh SET... | --list SET  (sets: $SETS)" >&2; exit 2; }

if [ "${1:-}" = --list ]; then
  [ $# -eq 2 ] || usage
  packages_of "$2" || exit 2
  exit 0
fi
[ $# -ge 1 ] || usage
wanted=()
for set in "$@"; do
  list=$(packages_of "$set") || exit 2
  mapfile -t -O "${#wanted[@]}" wanted <<<"$list"
done

missing=()
for p in $(printf '%s\n' "${wanted[@]}" | sort -u); do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  self="$(cd "$(dirname "$0")" && pwd)/$(basename "$0")"
  echo "install-deps: missing packages (${missing[*]}); run as root to install them: sudo $self $*" >&2
  exit 1
fi

echo "install-deps: installing ${missing[*]}" >&2

# No service starts while the packages go in: Debian's invoke-rc.d asks policy-rc.d, and 101 means "not
# now". A policy the machine has already stays as it is; ours goes again however the install ends.
policy=${LUMARIS_POLICY_RC_D:-/usr/sbin/policy-rc.d}
log=$(mktemp)
cleanup() {
  rm -f "$log"
  if [ -n "${own_policy:-}" ]; then rm -f "$policy"; fi
}
trap cleanup EXIT
if [ ! -e "$policy" ]; then
  own_policy=1
  printf '#!/bin/sh\n# Written by install-deps.sh for the length of an install: no service starts.\nexit 101\n' >"$policy"
  chmod 755 "$policy"
fi

# The services and sockets enabled now; whatever the install enables on top is disabled afterwards.
enabled() {
  if command -v systemctl >/dev/null; then
    systemctl list-unit-files --state=enabled --type=service,socket --no-legend 2>/dev/null | awk '{print $1}' | sort
  fi
}
before=$(enabled)

# A busy package manager (another apt, an unattended upgrade) is waited for, up to five minutes: dpkg's lock
# through apt's own timeout, the package lists' lock (which apt-get update does not wait for) by trying
# again. Quiet on success; apt's own words on failure.
apt_get() {
  local deadline=$((SECONDS + 300)) said=
  until apt-get -q -o DPkg::Lock::Timeout=300 "$@" >"$log" 2>&1; do
    if grep -q "Could not get lock" "$log" && [ "$SECONDS" -lt "$deadline" ]; then
      [ -n "$said" ] || echo "install-deps: waiting for another package manager to finish" >&2
      said=1
      sleep 5
      continue
    fi
    echo "install-deps: apt-get $1 failed:" >&2
    cat "$log" >&2
    exit 1
  done
}
export DEBIAN_FRONTEND=noninteractive
apt_get update
apt_get install -y --no-install-recommends "${missing[@]}"

for unit in $(comm -13 <(echo "$before") <(enabled)); do
  systemctl disable --now --quiet "$unit" >/dev/null 2>&1 || systemctl disable --quiet "$unit" >/dev/null 2>&1 || true
done

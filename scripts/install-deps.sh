#!/usr/bin/env bash
# Installs every Debian package Lumaris needs to build, run and test; only what is missing.
# Runs as root (no sudo; an ordinary user is told the sudo command); quiet when everything is already there.
set -euo pipefail

PACKAGES=(
  # build
  build-essential cmake ninja-build pkg-config git
  libsdl2-dev libepoxy-dev libimgui-dev libcli11-dev
  libpugixml-dev libstb-dev libmeshoptimizer-dev libsquish-dev
  libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev libmp3lame-dev zlib1g-dev
  # run: GL on Mesa, media plugins
  libgl1-mesa-dri libegl1 libegl-mesa0 libgles2
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-libav gstreamer1.0-alsa
  # capture: x264enc (ugly); mkvmerge joins captured parts; voaacenc (bad) keeps libav out of a capture's memory
  gstreamer1.0-plugins-ugly mkvtoolnix gstreamer1.0-plugins-bad
  # joining chunks: jq reads the parts' descriptions from mkvmerge -J
  jq
  # rendering on many machines: GNU parallel over ssh (rsync brings the parts back); the tests start an sshd
  parallel rsync openssh-client openssh-server
  # ... and Slurm job arrays; the tests start a one-node cluster (slurmctld, slurmd, munge) of their own
  slurmctld slurmd slurm-client munge
  # package: the manual page from --help; CPack's shlibdeps (dpkg-shlibdeps, file); the package's checks
  help2man dpkg-dev file lintian desktop-file-utils man-db
  # test
  libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth locales nlohmann-json3-dev
  # test media are made with gst-launch-1.0
  gstreamer1.0-tools
  # CI: sanitizer builds and libFuzzer targets
  clang-14 libclang-rt-14-dev
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  self="$(cd "$(dirname "$0")" && pwd)/$(basename "$0")"
  echo "install-deps: missing packages (${missing[*]}); run as root to install them: sudo $self" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq >/dev/null
apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null

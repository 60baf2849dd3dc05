#!/usr/bin/env bash
# Installs every Debian package that building, testing, benchmarking and
# fuzzing YRT Browser needs. Idempotent: only what is missing is installed.
set -euo pipefail

packages=(
  # build
  build-essential cmake pkg-config
  qt6-base-dev qt6-base-private-dev libpcre2-dev libicu-dev nlohmann-json3-dev
  # manual pages, completion and the Debian package
  scdoc gzip bash-completion dpkg-dev
  # tests
  libgtest-dev xvfb xauth xdotool wmctrl openbox x11-apps x11-utils xclip
  dbus-daemon at-spi2-core python3-tk
  # the second readings of yrtcat --grep and --diff: GNU grep, diff, patch
  grep diffutils patch
  fonts-dejavu-core fonts-liberation2
  # scripts the views must draw: CJK, Cyrillic, Greek, Arabic, Hebrew,
  # Devanagari, Thai, emoji; the GUI tests also run without them
  fonts-wqy-microhei fonts-noto-core fonts-noto-color-emoji
  fontconfig
  desktop-file-utils appstream
  clang-format clang-tidy groff man-db lintian
  git
  # benchmarks and fuzzing
  libbenchmark-dev libpugixml-dev libssl-dev libmodpbase64-dev
  clang libclang-rt-14-dev
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

sudo=()
if [ "$(id -u)" -ne 0 ]; then
  sudo=(sudo)
fi

echo "Installing: ${missing[*]}"
apt_opts=(-o DPkg::Lock::Timeout=300 -y -q --no-install-recommends)
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=300 update -q
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get "${apt_opts[@]}" install "${missing[@]}"

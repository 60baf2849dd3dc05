#!/usr/bin/env bash
# Installs the Debian packages that a task of YRT Browser needs, by group:
#   run    building the programs and running the viewer (`make run`)
#   test   the tests, on top of run (`make test`)
#   bench  the benchmarks' references, on top of run (`make bench`)
#   fuzz   the fuzz targets' compiler and runtime (`make fuzz`)
# With no group, every group. Idempotent: only what is missing is installed.
set -euo pipefail

run=(
  build-essential cmake pkg-config gzip
  qt6-base-dev qt6-base-private-dev libpcre2-dev libicu-dev nlohmann-json3-dev
  # yrtmount, and its mounts
  libfuse3-dev fuse3
  # the icon in every size, drawn from its SVG at build time
  librsvg2-bin
  # Qt's Wayland platform, for a Wayland desktop; X11's comes with Qt
  qt6-wayland
)
test=(
  # manual pages, completion and the Debian package
  scdoc bash-completion dpkg-dev lintian
  libgtest-dev
  # real windows: X11 under Xvfb, and Wayland under weston nested in Xvfb,
  # its clipboard read by wl-paste and its screen by ImageMagick
  xvfb xauth xdotool wmctrl openbox x11-apps x11-utils xclip
  weston wl-clipboard imagemagick
  # what screen readers are told, read as they read it
  dbus-daemon at-spi2-core python3-tk python3-pyatspi gir1.2-atspi-2.0 python3-gi
  # the second readings of yrtcat --grep and --diff: GNU grep, diff, patch
  grep diffutils patch
  fonts-dejavu-core fonts-liberation2
  # scripts the views must draw: CJK, Cyrillic, Greek, Arabic, Hebrew,
  # Devanagari, Thai, emoji; the GUI tests also run without them
  fonts-wqy-microhei fonts-noto-core fonts-noto-color-emoji
  fontconfig
  # the desktop entry, metainfo and file type as the desktop reads them
  desktop-file-utils appstream shared-mime-info xdg-utils libglib2.0-bin
  clang-format clang-tidy groff man-db
  git
)
bench=(
  libbenchmark-dev libpugixml-dev libssl-dev libmodpbase64-dev
  # the mount benchmark's references
  fuse-zip archivemount zip
)
fuzz=(clang libclang-rt-14-dev)

groups=("$@")
[ ${#groups[@]} -gt 0 ] || groups=(run test bench fuzz)
packages=()
for group in "${groups[@]}"; do
  case $group in
    run) packages+=("${run[@]}") ;;
    test) packages+=("${test[@]}") ;;
    bench) packages+=("${bench[@]}") ;;
    fuzz) packages+=("${fuzz[@]}") ;;
    *) echo "install-deps.sh: no group '$group' (run, test, bench, fuzz)" >&2; exit 2 ;;
  esac
done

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

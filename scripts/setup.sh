#!/usr/bin/env bash
# Installs the Debian packages Quenlix needs to build, run and test, when any is missing.
set -euo pipefail

packages=(
    build-essential cmake pkg-config
    qt6-base-dev
    libavformat-dev libavcodec-dev libavfilter-dev libswscale-dev libswresample-dev libavutil-dev
    libass-dev  # the header of libass, which the encoder loads to burn text subtitles in
    libavcodec-extra  # the AMR-NB encoder of the classic 3GP phones
    ffmpeg
    libfuse3-dev  # the encoder's read-error tests mount a small file system of their own
    time python3  # the bench/ scripts: GNU time for peak memory, python3 for short timings
    python3-numpy handbrake-cli  # ... numpy for their frame-matched PSNR, HandBrakeCLI a peer
    clang libclang-rt-14-dev
    libasan8 libubsan1 libtsan2  # scripts/sanitizers.sh: g++'s sanitizer runtimes
    clang-format clang-tidy  # the source format and lint checks of the test suite
    xvfb xauth fonts-dejavu-core  # scripts/screenshots.sh: a virtual X server and the forms' font
    desktop-file-utils appstream lintian  # tests/install: the desktop entry, metadata and package
    dpkg-dev fakeroot file  # cpack -G DEB: dpkg-shlibdeps for the dependencies, dpkg-deb
    mmdebstrap  # tests/install: a fresh Debian root to install the package into
    openbox xdotool x11-utils  # checks under a real X server: a window manager, key presses, xprop
    python3-pyatspi at-spi2-core dbus-daemon  # ... and what the screen shows, read through AT-SPI
    dbus-bin  # tests/desktopsession: a private bus from dbus-run-session
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}"
    sudo_cmd=()
    if [ "$(id -u)" != 0 ]; then sudo_cmd=(sudo); fi
    "${sudo_cmd[@]}" apt-get update
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y --no-install-recommends \
        "${missing[@]}"
fi

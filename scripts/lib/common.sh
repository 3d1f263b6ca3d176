# Shared set-up for scripts/run and scripts/test: install what is missing, configure, build.
# Sourced, not run.

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
BUILD_DIR="$ROOT/build"

# Lets build folders share compiled objects (JUCE's modules above all).
export CCACHE_BASEDIR="$ROOT" CCACHE_NOHASHDIR=true

LUMO_PACKAGES=(cmake ninja-build g++ pkg-config juce-modules-source libcurl4-gnutls-dev
               libgtest-dev xvfb xauth python3 xdotool x11-utils
               xsettingsd x11-xserver-utils x11-apps
               openbox desktop-file-utils appstream shared-mime-info xdg-utils libfile-mimeinfo-perl
               dpkg-dev file libasound2-dev)
# The sanitizer, fuzzing and thread builds only (scripts/test --sanitize and --tsan,
# scripts/fuzz): clang with its sanitizer runtimes.
LUMO_CLANG_PACKAGES=(clang-14 libclang-rt-14-dev)
# The Windows build and its tests (scripts/test --windows, scripts/package --windows) only:
# MinGW-w64 with posix threads, Wine to run the result, NSIS for the installer, and what
# cross-builds libpng and libjpeg-turbo from Debian's sources.
LUMO_WINDOWS_PACKAGES=(g++-mingw-w64-x86-64-posix mingw-w64-tools libz-mingw-w64-dev wine wine64 nsis
                       openssl)

as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# ensure_packages [PACKAGE...]: installs what is missing of the plain build's packages and those
# named.
ensure_packages() {
    local missing=()
    for p in "${LUMO_PACKAGES[@]}" "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    apt_get update -qq || return
    apt_get install -y --no-install-recommends "${missing[@]}"
}

# How long apt-get waits for the package lock that another one holds (a desktop's automatic
# updates, say) before it gives up.
LUMO_APT_LOCK_WAIT="${LUMO_APT_LOCK_WAIT:-300}"

# apt_get ARGS...: apt-get as root, waiting for the package lock rather than failing at once.
# The first try does not wait, so that a lock held is said; after it apt-get waits for dpkg's
# lock by itself (DPkg::Lock::Timeout) but not for that of its lists, which `apt-get update`
# needs: a run refused for a lock is made again until the time is up.
apt_get() {
    local deadline=$((SECONDS + LUMO_APT_LOCK_WAIT)) status err said=false
    err="$(mktemp)"
    while :; do
        status=0
        as_root env DEBIAN_FRONTEND=noninteractive \
            apt-get -o DPkg::Lock::Timeout="$($said && echo $(( deadline > SECONDS ? deadline - SECONDS : 0 )) || echo 0)" "$@" 2>"$err" || status=$?
        if [ "$status" -eq 0 ] || ! grep -q 'Could not get lock' "$err" || [ "$SECONDS" -ge "$deadline" ]; then
            cat "$err" >&2
            rm -f "$err"
            return "$status"
        fi
        if ! $said; then
            echo "Waiting for the package lock (up to $LUMO_APT_LOCK_WAIT s): $(grep -m 1 'Could not get lock' "$err" | sed 's/^E: //')"
            said=true
        fi
        sleep "${LUMO_APT_LOCK_RETRY_S:-2}"
    done
}

# The build configurations are CMake's presets (CMakePresets.json): plain, sanitize, tsan and
# windows, each in a folder of its own.
#
# configure_and_build PRESET [CMAKE_ARGS...]: configures the preset's folder, extra arguments
# being cache settings of it applied at every call, and builds the preset's targets, or those in
# LUMO_TARGETS.
LUMO_TARGETS=()
configure_and_build() {
    local preset="$1"; shift
    local launcher=()
    command -v ccache >/dev/null 2>&1 && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
    (cd "$ROOT" && cmake --preset "$preset" "${launcher[@]}" "$@" >/dev/null) || return 1
    local targets=()
    [ ${#LUMO_TARGETS[@]} -eq 0 ] || targets=(--target "${LUMO_TARGETS[@]}")
    (cd "$ROOT" && cmake --build --preset "$preset" "${targets[@]}")
}

# Tests run two per processor: most of the suite's time is waiting on the real clock (a device's
# pace, its restarts, servers that stall), not the processor. LUMO_TEST_JOBS overrides it.
test_jobs() { echo "${LUMO_TEST_JOBS:-$(( 2 * $(nproc) ))}"; }

# The sanitize preset's folder, which scripts/fuzz runs from.
ASAN_BUILD_DIR="$ROOT/build-asan"

# The sanitizers' settings for the sanitizer suite and the fuzz runs: stop at the first finding,
# with a stack; leaks count; the only suppressions are for leaks inside system libraries.
sanitizer_environment() {
    export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1"
    export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
    export LSAN_OPTIONS="suppressions=$ROOT/tests/sanitizers/lsan.supp:print_suppressions=0"
}

tsan_environment() {
    export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$ROOT/tests/sanitizers/tsan.supp"
}

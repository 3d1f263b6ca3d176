# Shared set-up for scripts/run and scripts/test: install what is missing, configure, build.
# Sourced, not run.

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
BUILD_DIR="${LUMO_BUILD_DIR:-$ROOT/build}"

# Lets build folders share compiled objects (JUCE's modules above all).
export CCACHE_BASEDIR="$ROOT" CCACHE_NOHASHDIR=true

LUMO_PACKAGES=(cmake ninja-build g++ pkg-config juce-modules-source libcurl4-gnutls-dev
               libgtest-dev xvfb xauth python3 xdotool x11-utils
               xsettingsd x11-xserver-utils x11-apps
               openbox desktop-file-utils appstream shared-mime-info xdg-utils libfile-mimeinfo-perl
               dpkg-dev file libasound2-dev)
# The sanitizer, fuzzing and thread builds (clang with its sanitizer runtimes).
LUMO_PACKAGES+=(clang-14 libclang-rt-14-dev)
# The Windows build and its tests (scripts/test --windows, scripts/package --windows) only:
# MinGW-w64 with posix threads, Wine to run the result, NSIS for the installer, and what
# cross-builds libpng and libjpeg-turbo from Debian's sources.
LUMO_WINDOWS_PACKAGES=(g++-mingw-w64-x86-64-posix mingw-w64-tools libz-mingw-w64-dev wine wine64 nsis
                       openssl)

as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

ensure_packages() {
    local missing=()
    for p in "${LUMO_PACKAGES[@]}" "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    as_root apt-get update -qq
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
}

# configure_and_build BUILD_DIR [CMAKE_ARGS...]: extra arguments are cache settings of that
# folder (a sanitizer build, say) and are applied at every call. Set LUMO_TARGETS to build only
# some targets.
LUMO_TARGETS=()
configure_and_build() {
    local build_dir="$1"; shift
    if [ ! -f "$build_dir/build.ninja" ] || [ $# -gt 0 ]; then
        local launcher=()
        command -v ccache >/dev/null 2>&1 && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
        cmake -S "$ROOT" -B "$build_dir" -G Ninja "${launcher[@]}" "$@" >/dev/null
    fi
    if [ ${#LUMO_TARGETS[@]} -gt 0 ]; then
        cmake --build "$build_dir" --target "${LUMO_TARGETS[@]}"
    else
        cmake --build "$build_dir"
    fi
}

# Tests run two per processor: most of the suite's time is waiting on the real clock (a device's
# pace, its restarts, servers that stall), not the processor. LUMO_TEST_JOBS overrides it.
test_jobs() { echo "${LUMO_TEST_JOBS:-$(( 2 * $(nproc) ))}"; }

# One clang build for the sanitizer suite and the fuzz targets (scripts/test --sanitize,
# scripts/fuzz): the same folder and the same settings, so neither rebuilds what the other built.
ASAN_BUILD_DIR="${LUMO_ASAN_BUILD_DIR:-$ROOT/build-asan}"
ASAN_CMAKE_ARGS=(-DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 -DLUMO_SANITIZE=ON -DLUMO_FUZZ=ON)

# The sanitizers' settings for the sanitizer suite and the fuzz runs: stop at the first finding,
# with a stack; leaks count; the only suppressions are for leaks inside system libraries.
sanitizer_environment() {
    export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1"
    export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
    export LSAN_OPTIONS="suppressions=$ROOT/tests/sanitizers/lsan.supp:print_suppressions=0"
}

# The thread build: only the tests of the code that runs threads (the port layer's delivery, the
# emulated devices, the boot-loader exchange and the wizard, the flash command), in build-tsan/.
TSAN_BUILD_DIR="${LUMO_TSAN_BUILD_DIR:-$ROOT/build-tsan}"
TSAN_CMAKE_ARGS=(-DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 -DLUMO_TSAN=ON)
TSAN_TEST_FOLDERS=(ports devices hosts upgrade zelko cli)

tsan_environment() {
    export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$ROOT/tests/sanitizers/tsan.supp"
}

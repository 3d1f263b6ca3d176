# Shared set-up for scripts/run and scripts/test: install what is missing, configure, build.
# Sourced, not run.

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
BUILD_DIR="${LUMO_BUILD_DIR:-$ROOT/build}"

# Lets build folders share compiled objects (JUCE's modules above all).
export CCACHE_BASEDIR="$ROOT" CCACHE_NOHASHDIR=true

LUMO_PACKAGES=(cmake ninja-build g++ pkg-config juce-modules-source libcurl4-gnutls-dev
               libgtest-dev xvfb xauth python3 xdotool x11-utils)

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

configure_and_build() {
    local build_dir="$1"; shift
    if [ ! -f "$build_dir/build.ninja" ]; then
        local launcher=()
        command -v ccache >/dev/null 2>&1 && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
        cmake -S "$ROOT" -B "$build_dir" -G Ninja "${launcher[@]}" "$@"
    fi
    cmake --build "$build_dir"
}

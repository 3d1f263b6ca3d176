# The Windows build: cross-built with MinGW-w64 into build-windows/, run under Wine.
# Sourced after common.sh by scripts/test --windows and scripts/package --windows.

# The windows preset's folder.
WIN_BUILD_DIR="$ROOT/build-windows"
# libpng and libjpeg-turbo, cross-built once per clone from Debian's source packages; a rerun
# finds the prefix and skips them. The preset reads them from the prefix (LUMO_WINDOWS_DEPS).
WIN_DEPS_DIR="$WIN_BUILD_DIR/deps"
WIN_DEPS_PREFIX="$WIN_DEPS_DIR/prefix"
WIN_TOOLCHAIN="$ROOT/cmake/MinGW-w64.toolchain.cmake"

# The version, from project() in CMakeLists.txt, where alone it is written.
lumo_version() {
    sed -n 's/^project(KDornLumo VERSION \([0-9.]*\).*/\1/p' "$ROOT/CMakeLists.txt"
}
# Wine keeps its own prefix here, never the tester's ~/.wine.
export WINEPREFIX="${LUMO_WINEPREFIX:-$WIN_BUILD_DIR/wineprefix}"
export WINEARCH=win64 WINEDEBUG="${WINEDEBUG:--all}" WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"

# apt with a private source list (deb-src made from the machine's own deb entries) and private
# indexes: the system's apt set-up stays as it is.
_win_apt() {
    local a="$WIN_DEPS_DIR/apt" tool=apt-get
    [ "$1" = showsrc ] && tool=apt-cache
    "$tool" -o Dir::Etc::SourceList=/dev/null -o Dir::Etc::SourceParts="$a/sources.list.d" \
            -o Dir::State::Lists="$a/lists" -o Dir::Cache="$a/cache" -o APT::Sandbox::User=root "$@"
}

_win_apt_sources() {
    local a="$WIN_DEPS_DIR/apt"
    mkdir -p "$a/sources.list.d" "$a/lists/partial" "$a/cache/archives/partial"
    : > "$a/sources.list.d/deb-src.list"
    local f
    for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [ -f "$f" ] && sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' "$f" >> "$a/sources.list.d/deb-src.list"
    done
    for f in /etc/apt/sources.list.d/*.sources; do
        [ -f "$f" ] && sed 's/^Types:.*\bdeb\b.*$/Types: deb-src/' "$f" > "$a/sources.list.d/$(basename "$f")"
    done
    _win_apt update -qq
}

# _win_fetch_source PACKAGE: the newest version the mirrors actually serve (a security update may
# be listed before it can be fetched).
_win_fetch_source() {
    local pkg="$1" v
    (cd "$WIN_DEPS_DIR/src" && _win_apt source -qq "$pkg" >/dev/null 2>&1) && return 0
    for v in $(_win_apt showsrc "$pkg" 2>/dev/null | sed -n 's/^Version: //p' | sort -rV); do
        (cd "$WIN_DEPS_DIR/src" && _win_apt source -qq "$pkg=$v" >/dev/null 2>&1) && return 0
    done
    echo "Could not fetch the source package $pkg" >&2
    return 1
}

windows_deps() {
    [ -f "$WIN_DEPS_PREFIX/.complete" ] && return 0
    echo "Cross-building libpng and libjpeg-turbo from Debian's sources into $WIN_DEPS_PREFIX"
    rm -rf "$WIN_DEPS_DIR/src" "$WIN_DEPS_PREFIX"
    mkdir -p "$WIN_DEPS_DIR/src"
    _win_apt_sources || return 1
    _win_fetch_source libjpeg-turbo || return 1
    _win_fetch_source libpng1.6 || return 1
    local jpeg png common
    jpeg="$(find "$WIN_DEPS_DIR/src" -maxdepth 1 -type d -name 'libjpeg-turbo-*' | head -1)"
    png="$(find "$WIN_DEPS_DIR/src" -maxdepth 1 -type d -name 'libpng1.6-*' | head -1)"
    [ -n "$jpeg" ] && [ -n "$png" ] || { echo "Source packages missing in $WIN_DEPS_DIR/src" >&2; return 1; }
    common=(-G Ninja -DCMAKE_TOOLCHAIN_FILE="$WIN_TOOLCHAIN" -DCMAKE_BUILD_TYPE=Release
            -DCMAKE_INSTALL_PREFIX="$WIN_DEPS_PREFIX")
    cmake -S "$jpeg" -B "$WIN_DEPS_DIR/build-jpeg" "${common[@]}" \
          -DENABLE_SHARED=OFF -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF -Wno-dev >/dev/null || return 1
    cmake --build "$WIN_DEPS_DIR/build-jpeg" --target jpeg-static >/dev/null || return 1
    # JUCE's loader reads the library's internals (JPEG_INTERNALS), and under MinGW windows.h has
    # declared boolean before jconfig.h comes, which then leaves it out of JUCE's namespace.
    mkdir -p "$WIN_DEPS_PREFIX/include" "$WIN_DEPS_PREFIX/lib" || return 1
    cp "$jpeg/jpegint.h" "$jpeg/jpeglib.h" "$jpeg/jmorecfg.h" "$jpeg/jerror.h" "$WIN_DEPS_PREFIX/include/" || return 1
    cp "$WIN_DEPS_DIR/build-jpeg/jconfig.h" "$WIN_DEPS_PREFIX/include/" || return 1
    cp "$WIN_DEPS_DIR/build-jpeg/libjpeg.a" "$WIN_DEPS_PREFIX/lib/" || return 1
    sed -i 's/^#ifndef __RPCNDR_H__ .*/#if !defined(__RPCNDR_H__) || defined(__cplusplus)/' "$WIN_DEPS_PREFIX/include/jconfig.h" || return 1
    grep -q 'defined(__cplusplus)' "$WIN_DEPS_PREFIX/include/jconfig.h" || return 1
    cmake -S "$png" -B "$WIN_DEPS_DIR/build-png" "${common[@]}" \
          -DPNG_SHARED=OFF -DPNG_EXECUTABLES=OFF -DPNG_TESTS=OFF >/dev/null || return 1
    cmake --build "$WIN_DEPS_DIR/build-png" --target install >/dev/null || return 1
    rm -rf "$WIN_DEPS_DIR/src" "$WIN_DEPS_DIR/build-jpeg" "$WIN_DEPS_DIR/build-png"
    touch "$WIN_DEPS_PREFIX/.complete"
}

# windows_configure_and_build [CMAKE_ARGS...]
windows_configure_and_build() {
    windows_deps || return 1
    local juce_dir
    juce_dir="$(dirname "$(dpkg -L juce-modules-source | grep '/JUCEConfig\.cmake$' | head -1)")"
    configure_and_build windows -DJUCE_DIR="$juce_dir" \
        -DLUMO_INSTALLER_FILE="$BUILD_DIR/package/KDornLumo-$(lumo_version)-setup.exe" "$@"
}

# An X server for Wine (JUCE's message queue is a window, even in a console program), on the
# display number the server picks, and one wineserver kept alive for the whole run, so that each
# program starts in a fraction of a second instead of seconds.
source "$ROOT/scripts/lib/xserver.sh"
windows_session_start() {
    start_xserver || return 1
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
        echo "Making the Wine prefix $WINEPREFIX"
        wine wineboot -i >/dev/null 2>&1
        # The server that made it must be gone before the kept one starts: beside it, `wineserver
        # -p` starts nothing, and once it ends every program boots a server and Wine's services of
        # its own, seconds each (the first run in a new prefix took three times as long).
        wineserver -w
    fi
    wineserver -p
    # Wine's services and desktop start with the first program; started here, alone, before the
    # tests start programs side by side.
    wine cmd /c exit >/dev/null 2>&1 || true
}

windows_session_stop() {
    wineserver -k >/dev/null 2>&1 || true
    stop_xserver
}

# scripts/test --windows: the Linux lumo (for the byte-for-byte check; shared with build/ when
# the Linux suite built it), the Windows build with its tests and the installer, then every test
# under Wine; windows_test true stops after the builds.
windows_test() {
    local build_only="${1:-false}"
    ensure_packages "${LUMO_WINDOWS_PACKAGES[@]}" || return 1
    local targets=("${LUMO_TARGETS[@]}")
    LUMO_TARGETS=(lumo)
    configure_and_build plain || return 1
    LUMO_TARGETS=("${targets[@]}")
    windows_configure_and_build -DLUMO_LINUX_LUMO="$BUILD_DIR/bin/lumo" || return 1
    [ "$build_only" = true ] && return 0
    windows_session_start || { windows_session_stop; return 1; }
    local status=0
    (cd "$ROOT" && ctest --preset windows -j "$(test_jobs)") || status=$?
    windows_session_stop
    return $status
}

# scripts/package --windows: the programs in build-windows/bin and the installer in build/package.
windows_package() {
    ensure_packages "${LUMO_WINDOWS_PACKAGES[@]}" || return 1
    LUMO_TARGETS=(kdorn-lumo lumo lumo_windows_installer)
    windows_configure_and_build || return 1
    ls "$BUILD_DIR/package/KDornLumo-$(lumo_version)-setup.exe"
}

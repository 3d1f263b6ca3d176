#!/usr/bin/env bash
# What the scripts install, against stand-ins of dpkg-query and apt-get: the plain build's
# packages alone (clang and its sanitizer runtimes only when asked for), and an apt-get refused
# for the package lock that another one holds (a desktop's automatic updates) is made again until
# the lock is free, saying that it waits, or fails with apt-get's reason once the time is up.
set -u

root="$(cd "$(dirname "$0")/../.." && pwd)"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

mkdir "$scratch/bin"
# Nothing is installed.
printf '#!/bin/sh\nexit 1\n' >"$scratch/bin/dpkg-query"
# Each call is logged; the first $LOCKED are refused as apt-get refuses a held lock.
cat >"$scratch/bin/apt-get" <<EOF
#!/usr/bin/env bash
echo "\$*" >>"$scratch/calls"
refused=\$(cat "$scratch/refused" 2>/dev/null || echo 0)
if [ "\$refused" -lt "\${LOCKED:-0}" ]; then
    echo \$((refused + 1)) >"$scratch/refused"
    echo "E: Could not get lock /var/lib/apt/lists/lock. It is held by process 4242 (apt-get)" >&2
    exit 100
fi
EOF
printf '#!/bin/sh\nexec "$@"\n' >"$scratch/bin/sudo"
chmod +x "$scratch/bin/"*

# ensure ENV... [-- COMMAND]: the scripts' set-up (ensure_packages unless told), its output in $out.
ensure() {
    local envs=()
    while [ $# -gt 0 ] && [ "$1" != -- ]; do envs+=("$1"); shift; done
    local command="${2:-ensure_packages}"
    rm -f "$scratch/calls" "$scratch/refused"
    out="$(env PATH="$scratch/bin:$PATH" LUMO_APT_LOCK_RETRY_S=0.1 "${envs[@]}" bash -c "source '$root/scripts/lib/common.sh'; $command" 2>&1)"
}

ensure LOCKED=0
[ "$(grep -c '^-o DPkg::Lock::Timeout=[0-9]* install ' "$scratch/calls")" -eq 1 ] || fail "no install, or one that does not wait for dpkg's lock: $(cat "$scratch/calls")"
grep ' install ' "$scratch/calls" | grep -q 'xvfb' || fail "the plain build's packages were not installed: $(cat "$scratch/calls")"
grep -q 'clang' "$scratch/calls" && fail "the plain build installs clang: $(cat "$scratch/calls")"
grep -q 'Waiting' <<<"$out" && fail "it waited with no lock held: $out"

ensure LOCKED=0 -- 'ensure_packages "${LUMO_CLANG_PACKAGES[@]}"'
grep ' install ' "$scratch/calls" | grep -q 'clang-14 libclang-rt-14-dev' || fail "clang was not installed when asked for: $(cat "$scratch/calls")"

# Held for two tries of the lists' update: the third goes through, and the install follows.
ensure LOCKED=2
status=$?
[ "$status" -eq 0 ] || fail "a lock held for a while failed the set-up ($status): $out"
[ "$(grep -c ' update' "$scratch/calls")" -eq 3 ] || fail "the update was not made again until the lock was free: $(cat "$scratch/calls")"
grep ' update' "$scratch/calls" | tail -n +2 | grep -q 'Timeout=0 ' && fail "once the lock was seen held, apt-get was not let wait for it: $(cat "$scratch/calls")"
[ "$(grep -c 'Waiting for the package lock' <<<"$out")" -eq 1 ] \
    && grep -q 'held by process 4242 (apt-get)' <<<"$out" || fail "the wait was not said once, with the holder: $out"
grep -q 'Could not get lock' <<<"$(grep -v Waiting <<<"$out")" && fail "a refusal that was waited out was shown as an error: $out"

# Held past the wait: apt-get's own status and reason.
ensure LOCKED=1000 LUMO_APT_LOCK_WAIT=1
status=$?
[ "$status" -eq 100 ] || fail "a lock held past the wait gave status $status, not apt-get's 100: $out"
grep -q '^E: Could not get lock' <<<"$out" || fail "apt-get's reason was not shown: $out"

echo PASS

#!/usr/bin/env bash
# Runs a Windows test program under Wine with a certificate authority of its own among the
# trusted roots. Wine builds the Windows Root store from the host's bundle
# (/etc/ssl/certs/ca-certificates.crt), so the bundle gains the authority, in a mount namespace
# of this program alone: nothing else on the machine trusts it. The authority's cert.pem and
# key.pem are in the folder named by LUMO_TEST_TRUSTED_ROOT, for the program's HTTPS server.
# Without the rights for a namespace (not root) the program runs as it is and the variable
# stays unset: its trusted checks then say they were skipped.
#   trusted_root.sh PROGRAM [ARGS...]
set -u
bundle=/etc/ssl/certs/ca-certificates.crt
if [ "$(id -u)" -ne 0 ] || [ ! -f "$bundle" ] || ! command -v unshare >/dev/null; then
    exec "$@"
fi

folder="$(mktemp -d)"
trap 'rm -rf "$folder"' EXIT
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=K-Dorn Lumo test authority" \
        -addext subjectAltName=DNS:localhost -keyout "$folder/key.pem" -out "$folder/cert.pem" \
        >"$folder/openssl.log" 2>&1 \
    || { echo "trusted_root.sh: openssl failed: $(cat "$folder/openssl.log")" >&2; exit 1; }
cat "$bundle" "$folder/cert.pem" >"$folder/ca-certificates.crt"
export LUMO_TEST_TRUSTED_ROOT="$folder"
# Not exec: the trap removes the folder once the program has ended.
unshare --mount --propagation private -- \
    bash -c 'mount --bind "$1" "$2" && shift 2 && exec "$@"' _ "$folder/ca-certificates.crt" "$bundle" "$@"

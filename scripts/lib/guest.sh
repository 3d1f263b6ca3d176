# The real MIDI stack for the system tests, sourced by scripts/test --system. This machine has no
# sound modules, so a QEMU guest boots Debian's own kernel with a busybox initramfs that loads the
# sequencer, dummy_hcd with the USB MIDI gadget function and snd-usb-audio, lays a RAM overlay
# over the host's root (shared read-only over 9p), chroots there and runs one command; its
# output comes back on the serial console and its exit status through a second, writable share.
# Software emulation always: KVM hangs right after the kernel decompresses on some machines, and a
# suite that passes only with it would be another suite.
#
#   guest_prepare          fetches and unpacks the kernel package, builds the initramfs (once)
#   guest_run SECS CMD...  boots, runs CMD (a shell command line) in the guest's copy of the
#                          host's root, in the current folder; returns its status. A guest still
#                          running after SECS is killed, and that fails.

GUEST_PACKAGES=(qemu-system-x86 busybox-static cpio kmod alsa-utils)
GUEST_DIR="$BUILD_DIR/system"
# Several units, each on a controller of its own.
GUEST_UDCS=8

# What the initramfs loads, dependencies first (from modules.dep). snd-seq-midi turns each card's
# raw MIDI into sequencer ports; snd-seq-dummy is the "Midi Through" client every Linux system has.
_guest_modules=(virtio_pci 9pnet_virtio 9p overlay configfs snd-seq snd-seq-midi snd-seq-dummy
                snd-hrtimer dummy_hcd libcomposite usb_f_midi snd-usb-audio)

_guest_kernel_version() {
    apt-cache depends linux-image-amd64 2>/dev/null | sed -n 's/^ *Depends: linux-image-\(.*\)$/\1/p' | head -1
}

# _guest_resolve ROOT VERSION NAME: the module's file and those it needs, dependencies first.
_guest_resolve() {
    local dep="$1/lib/modules/$2/modules.dep" name="$3" line path
    line="$(grep -E "/${name//_/[-_]}\.ko(\.xz)?:" "$dep" | head -1)"
    [ -n "$line" ] || { echo "guest: no module $name in kernel $2" >&2; return 1; }
    path="${line%%:*}"
    # modules.dep lists what a module needs in reverse load order.
    local needs=(${line#*:}) i
    for ((i = ${#needs[@]} - 1; i >= 0; i--)); do echo "${needs[i]}"; done
    echo "$path"
}

guest_prepare() {
    local version kdir="$GUEST_DIR/kernel"
    version="$(_guest_kernel_version)"
    # A fresh machine may have no package lists yet.
    [ -n "$version" ] || { as_root apt-get -o DPkg::Lock::Timeout=600 update -qq && version="$(_guest_kernel_version)"; }
    [ -n "$version" ] || { echo "guest: cannot tell which kernel linux-image-amd64 depends on (apt-get update?)" >&2; return 1; }
    GUEST_KERNEL="$kdir/root/boot/vmlinuz-$version"
    GUEST_INITRD="$GUEST_DIR/initramfs-$version.cpio.gz"
    if [ ! -f "$GUEST_KERNEL" ] || [ ! -f "$kdir/root/lib/modules/$version/modules.dep" ]; then
        echo "guest: fetching kernel linux-image-$version"
        rm -rf "$kdir"; mkdir -p "$kdir"
        # _apt cannot write into a folder of root's; the download needs no sandbox.
        (cd "$kdir" && apt-get -o APT::Sandbox::User=root download "linux-image-$version" >/dev/null) ||
            { echo "guest: apt-get download linux-image-$version failed" >&2; return 1; }
        dpkg -x "$kdir"/linux-image-*.deb "$kdir/root"
        depmod -b "$kdir/root" "$version"
    fi
    [ -f "$GUEST_INITRD" ] && [ "$GUEST_INITRD" -nt "${BASH_SOURCE[0]}" ] && return 0

    local tree="$GUEST_DIR/initramfs"
    rm -rf "$tree"; mkdir -p "$tree"/{bin,modules,proc,sys,dev,lower,upper,root}
    cp /usr/bin/busybox "$tree/bin/busybox"
    local order=() m f
    for m in "${_guest_modules[@]}"; do
        while read -r f; do
            [[ " ${order[*]} " == *" $f "* ]] || order+=("$f")
        done < <(_guest_resolve "$kdir/root" "$version" "$m") || return 1
    done
    : >"$tree/modules.order"
    for f in "${order[@]}"; do
        local base="${f##*/}"
        case "$base" in
            *.xz) xz -dc "$kdir/root/lib/modules/$version/$f" >"$tree/modules/${base%.xz}"; base="${base%.xz}" ;;
            *) cp "$kdir/root/lib/modules/$version/$f" "$tree/modules/$base" ;;
        esac
        echo "$base" >>"$tree/modules.order"
    done
    cat >"$tree/init" <<EOF
#!/bin/busybox sh
/bin/busybox --install -s /bin
mount -t proc proc /proc
mount -t sysfs sys /sys
mount -t devtmpfs dev /dev
fail() { echo "lumo-guest: \$*"; poweroff -f; }
for m in \$(cat /modules.order); do
    args=
    [ "\$m" = dummy_hcd.ko ] && args="num=$GUEST_UDCS"
    insmod /modules/\$m \$args 2>/dev/null || [ -d /sys/module/\$(echo \${m%.ko} | tr - _) ] || fail "cannot load \$m"
done
mount -t 9p -o trans=virtio,version=9p2000.L,ro,msize=262144 host /lower || fail "cannot mount the host's root"
# Programs and ctest write beside themselves, and tests in /tmp; the writes stay in the guest's
# memory. /tmp is the overlay's too, not a tmpfs of its own, which would hide a clone made there.
mount -t tmpfs -o size=1g upper /upper && mkdir /upper/data /upper/work
mount -t overlay -o lowerdir=/lower,upperdir=/upper/data,workdir=/upper/work overlay /root || fail "cannot lay the overlay"
mount -t 9p -o trans=virtio,version=9p2000.L,msize=262144 out "/root\$lumo_out" || fail "cannot mount \$lumo_out"
mount -t proc proc /root/proc
mount -t sysfs sys /root/sys
mount -t devtmpfs dev /root/dev
mkdir -p /root/dev/pts /root/dev/shm
# What udev makes on any system: bash's process substitution reads /dev/fd.
ln -sf /proc/self/fd /root/dev/fd
mount -t devpts devpts /root/dev/pts
mount -t tmpfs tmp /root/dev/shm
mount -t tmpfs run /root/run
mount -t configfs configfs /root/sys/kernel/config
echo started >"/root\$lumo_out/started"
chroot /root /bin/sh "\$lumo_out/run.sh" </dev/console >/dev/console 2>&1
echo \$? >"/root\$lumo_out/status"
sync
poweroff -f
EOF
    chmod +x "$tree/init"
    (cd "$tree" && find . | cpio -o -H newc --quiet | gzip -1) >"$GUEST_INITRD.new"
    mv "$GUEST_INITRD.new" "$GUEST_INITRD"
}

guest_run() {
    local - limit="$1"; shift
    set -o pipefail
    local out="$GUEST_DIR/out"
    rm -rf "$out"; mkdir -p "$out"
    # The guest's RTC has whole seconds; its clock is set from the host's, read when it starts.
    {
        echo "cd '$PWD' || exit 1"
        echo "python3 -c 'import time; time.clock_settime(time.CLOCK_REALTIME, float(open(\"$out/clock\").read()))' 2>/dev/null"
        echo "export HOME=/root PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 TERM=dumb"
        echo "export LUMO_SYSTEM_ARTIFACTS='$out/artifacts'"
        echo "$*"
    } >"$out/run.sh"
    ( while :; do date +%s.%N >"$out/clock.new" && mv "$out/clock.new" "$out/clock"; sleep 0.05; done ) &
    local clock=$! status=0
    # Two processors: more are slower under software emulation. -smap: with it, QEMU 7.2's TCG
    # faults on Wine's user-mode iretq.
    timeout --signal=KILL "$limit" qemu-system-x86_64 -accel tcg -cpu max,-smap -m 2048 -smp 2 \
        -display none -monitor none -serial stdio -no-reboot \
        -kernel "$GUEST_KERNEL" -initrd "$GUEST_INITRD" \
        -append "console=ttyS0 quiet loglevel=3 panic=-1 lumo_out=$out" \
        -virtfs local,path=/,mount_tag=host,security_model=none,readonly=on,multidevs=remap \
        -virtfs "local,path=$out,mount_tag=out,security_model=none,multidevs=remap" \
        </dev/null 2>"$out/qemu.log" | stdbuf -oL tr -d '\r' || status=$?
    kill "$clock" 2>/dev/null; wait "$clock" 2>/dev/null || true
    if [ "$status" -eq 137 ]; then
        echo "guest: still running after ${limit} s, killed" >&2
        return 1
    fi
    if [ ! -f "$out/started" ]; then
        echo "guest: did not start (qemu exit status $status) $(cat "$out/qemu.log")" >&2
        return 1
    fi
    if [ ! -f "$out/status" ]; then
        echo "guest: ended before its command did (qemu exit status $status): $(cat "$out/qemu.log")" >&2
        return 1
    fi
    return "$(cat "$out/status")"
}

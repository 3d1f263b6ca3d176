#!/usr/bin/env python3
"""A USB MIDI device on the guest's dummy_hcd: a configfs gadget with the kernel's MIDI function.
The guest's own snd-usb-audio makes of it the sequencer client and port a PC would show; this
side reads the gadget's raw MIDI device and logs what the unit received, one read a line:
"<seconds, monotonic> <bytes as hex>". It unplugs on SIGTERM or SIGINT.

    usb_midi_device.py --product K-Dorn --log FILE [--name u0]
prints "ready <card>" once the host's side has its port, then serves until told to stop."""
import argparse, glob, os, select, signal, sys, time

CONFIGFS = "/sys/kernel/config/usb_gadget"


def write(path, text):
    with open(path, "w") as f:
        f.write(text)


def cards():
    return {os.path.basename(p)[4:] for p in glob.glob("/proc/asound/card[0-9]*")}


def card_of_id(card_id):
    link = f"/proc/asound/{card_id}"
    return os.path.basename(os.readlink(link))[4:] if os.path.islink(link) else None


def free_udc():
    used = set()
    for g in glob.glob(f"{CONFIGFS}/*/UDC"):
        used.add(open(g).read().strip())
    for udc in sorted(os.listdir("/sys/class/udc"), key=lambda u: int(u.split(".")[-1])):
        if udc not in used:
            return udc
    sys.exit("no free dummy_udc")


def wait_for(check, seconds, what):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        value = check()
        if value:
            return value
        time.sleep(0.02)
    sys.exit(f"usb_midi_device: {what} did not appear in {seconds} s")


def host_client(product, known):
    """The host side's sequencer client for the card the driver made of the device."""
    listed = open("/proc/asound/cards").read()
    for card in cards() - known:
        if glob.glob(f"/dev/snd/midiC{card}D0") and product in listed:
            return card
    return None


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--product", required=True)
    ap.add_argument("--log", required=True)
    ap.add_argument("--name", default="u0")
    ap.add_argument("--vendor", default="0x1209")
    args = ap.parse_args()

    g = f"{CONFIGFS}/lumo_{args.name}"
    card_id = f"g{args.name}"[:15]
    os.makedirs(f"{g}/strings/0x409")
    write(f"{g}/idVendor", args.vendor)
    write(f"{g}/idProduct", "0x0001")
    write(f"{g}/strings/0x409/manufacturer", "Zelko")
    write(f"{g}/strings/0x409/product", args.product)
    write(f"{g}/strings/0x409/serialnumber", args.name)
    os.makedirs(f"{g}/configs/c.1/strings/0x409")
    write(f"{g}/configs/c.1/strings/0x409/configuration", "MIDI")
    fn = f"{g}/functions/midi.{args.name}"
    os.makedirs(fn)
    write(f"{fn}/in_ports", "1")
    write(f"{fn}/out_ports", "1")
    write(f"{fn}/id", card_id)
    os.symlink(fn, f"{g}/configs/c.1/midi.{args.name}")

    def unplug(*_):
        try:
            write(f"{g}/UDC", "\n")
        except OSError:
            pass
        for p in (f"{g}/configs/c.1/midi.{args.name}", ):
            if os.path.islink(p):
                os.unlink(p)
        for d in (f"{g}/configs/c.1/strings/0x409", f"{g}/configs/c.1", fn, f"{g}/strings/0x409", g):
            try:
                os.rmdir(d)
            except OSError:
                pass
        sys.exit(0)

    signal.signal(signal.SIGTERM, unplug)
    signal.signal(signal.SIGINT, unplug)
    known = cards()
    write(f"{g}/UDC", free_udc())
    gadget_card = wait_for(lambda: card_of_id(card_id), 10, "the gadget's card")
    known.add(gadget_card)
    # Open the device's side at once: what arrives before it is open is dropped.
    fd = wait_for(lambda: glob.glob(f"/dev/snd/midiC{gadget_card}D0") and
                  os.open(f"/dev/snd/midiC{gadget_card}D0", os.O_RDWR | os.O_NONBLOCK), 10, "the gadget's raw MIDI")
    # Programs should list only the PC's side: the gadget card's own sequencer client goes.
    own = wait_for(lambda: glob.glob(f"/sys/bus/snd_seq/devices/seq-midi-{gadget_card}-0/driver"), 10,
                   "the gadget's sequencer port")[0]
    write(os.path.join(own, "unbind"), f"seq-midi-{gadget_card}-0")
    host = wait_for(lambda: host_client(args.product, known), 15, "the host's card")
    wait_for(lambda: glob.glob(f"/sys/bus/snd_seq/devices/seq-midi-{host}-0/driver"), 10, "the host's sequencer port")
    log = open(args.log, "a", buffering=1)
    print(f"ready {host}", flush=True)
    while True:
        r, _, _ = select.select([fd], [], [], 1.0)
        if r:
            data = os.read(fd, 65536)
            log.write(f"{time.monotonic():.6f} {data.hex(' ').upper()}\n")


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""YAPP over a real 9600 baud radio link, beside plain AX.25 data on the same link.

Two direwolf instances whose sound cards are FIFOs into each other run in a
network namespace of their own (only the loopback interface, so that their
ports are nobody else's). Between them the sound goes at the rate it would
play (44,100 16-bit samples a second): direwolf writes a transmission's sound
as fast as it makes it and decodes what it hears as fast as it can, so that
without this a frame would arrive before its time on the air had passed. The station runs headless on the first one's AGW
port; a caller on the second one's AGW port logs on to its mailbox and
downloads a file with DY. In the same run a plain AGW client on the first
radio connects to the caller's call and hands direwolf the same number of
bytes at once: what the link carries when nothing holds it back. Rounds of
each alternate; the figures are medians, and the ratio is YAPP's rate over
the plain rate.

Both rates are counted the same way, from outside: the file's bytes over
the time from the moment the sender may start (the plain client hands over
its first frame; the caller accepts the YAPP header) to the arrival of the
file's last byte at the caller.

Usage: bench/yapp_air.py BINARY [ROUNDS] [KIB]  (defaults: 5 rounds, 32 KiB)
"""
import os
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time

if os.environ.get("VORN_YAPP_AIR_NETNS") != "1":
    env = dict(os.environ, VORN_YAPP_AIR_NETNS="1")
    sys.exit(subprocess.call(["unshare", "-rn", sys.executable, os.path.abspath(__file__), *sys.argv[1:]], env=env))

BINARY = os.path.abspath(sys.argv[1])
ROUNDS = int(sys.argv[2]) if len(sys.argv) > 2 else 5
SIZE = (int(sys.argv[3]) if len(sys.argv) > 3 else 32) * 1024
STATION, CALLER, PLAIN = "G0ABC", "G4DEF", "G1AAA"
STATION_AGW, CALLER_AGW = 8001, 8002
BAUD = 9600
SOUND_BYTES_PER_S = 44100 * 2
WAIT_S = 120
PACLEN = 256


def frame(kind, call_from="", call_to="", data=b"", pid=0):
    head = struct.pack("<IBBBB10s10sII", 0, ord(kind), 0, pid, 0, call_from.encode(), call_to.encode(), len(data), 0)
    return head + data


class Agw:
    """A plain AGW client: frames out, frames in with the time each arrived."""

    def __init__(self, port, call):
        self.sock = until(lambda: socket.create_connection(("127.0.0.1", port)), "direwolf's AGW port")
        self.buf = b""
        self.frames = []
        self.call = call
        self.send("X", call)
        self.expect("X")

    def send(self, kind, call_from="", call_to="", data=b""):
        self.sock.sendall(frame(kind, call_from, call_to, data, 0xF0 if kind == "D" else 0))

    def read(self, timeout):
        self.sock.settimeout(timeout)
        try:
            chunk = self.sock.recv(65536)
        except socket.timeout:
            return
        if not chunk:
            sys.exit("bench/yapp_air.py: direwolf closed the AGW connection")
        now = time.monotonic()
        self.buf += chunk
        while len(self.buf) >= 36:
            kind = chr(self.buf[4])
            length = struct.unpack_from("<I", self.buf, 28)[0]
            if len(self.buf) < 36 + length:
                break
            self.frames.append((kind, self.buf[36:36 + length], now))
            self.buf = self.buf[36 + length:]

    def expect(self, kind):
        """The first frame of kind: its data and when it came."""
        end = time.monotonic() + WAIT_S
        while time.monotonic() < end:
            for i, (k, data, at) in enumerate(self.frames):
                if k == kind:
                    del self.frames[i]
                    return data, at
            self.read(0.2)
        sys.exit(f"bench/yapp_air.py: no {kind!r} frame from direwolf")


class Stream:
    """The caller's connected data as one byte stream, with arrival times."""

    def __init__(self, agw):
        self.agw = agw
        self.data = b""
        self.times = []  # (offset of a frame's first byte, arrival)

    def pull(self):
        self.agw.read(0.2)
        kept = []
        for k, data, at in self.agw.frames:
            if k == "D":
                self.times.append((len(self.data), at))
                self.data += data
            else:
                kept.append((k, data, at))
        self.agw.frames = kept

    def until(self, predicate, what):
        end = time.monotonic() + WAIT_S
        while time.monotonic() < end:
            if predicate():
                return
            self.pull()
        sys.exit(f"bench/yapp_air.py: the caller waited in vain for {what}; it has {self.data[-80:]!r}")

    def wait_for(self, text, start=0):
        self.until(lambda: self.data.find(text, start) >= 0, repr(text))
        return self.data.find(text, start) + len(text)

    def arrival(self, offset):
        """When the byte at offset arrived."""
        return max(at for first, at in self.times if first <= offset)


def until(found, what):
    end = time.monotonic() + WAIT_S
    while time.monotonic() < end:
        try:
            value = found()
        except OSError:
            value = None
        if value:
            return value
        time.sleep(0.05)
    sys.exit(f"bench/yapp_air.py: gave up waiting for {what}")


def play(source, sink):
    """Carries sound from one radio to the other no faster than it plays; a
    quiet channel banks no time."""
    with open(source, "rb", buffering=0) as fin, open(sink, "wb", buffering=0) as fout:
        due = time.monotonic()
        while chunk := fin.read(SOUND_BYTES_PER_S // 50):
            due = max(due, time.monotonic()) + len(chunk) / SOUND_BYTES_PER_S
            fout.write(chunk)
            time.sleep(max(0.0, due - time.monotonic()))


def start_radio(work, name, other, call, agw):
    """Radio name hears on the FIFO name and sends into name.out, which is
    played into the other's."""
    threading.Thread(target=play, args=(os.path.join(work, name + ".out"), os.path.join(work, other)),
                     daemon=True).start()
    conf = os.path.join(work, name + ".conf")
    with open(conf, "w") as f:
        f.write(f"ADEVICE stdin file:{work}/{name}.out\nARATE 44100\nACHANNELS 1\nCHANNEL 0\nMYCALL {call}\n"
                f"MODEM {BAUD}\nFULLDUP ON\nTXDELAY 20\nTXTAIL 10\nAGWPORT {agw}\nKISSPORT {agw + 100}\n")
    sound_in = os.open(os.path.join(work, name), os.O_RDWR)
    log = open(os.path.join(work, name + ".log"), "w")
    return subprocess.Popen(["direwolf", "-t", "0", "-c", conf], stdin=sound_in, stdout=log, stderr=log)


def payload(round_no):
    return bytes((i * 7 + round_no) & 0xFF for i in range(SIZE))


def plain_round(caller, round_no):
    """The plain client hands direwolf the whole file at once."""
    data = payload(round_no)
    plain = Agw(STATION_AGW, PLAIN)
    plain.send("C", PLAIN, CALLER)
    plain.expect("C")
    caller.agw.expect("C")
    caller.data, caller.times = b"", []
    start = time.monotonic()
    for i in range(0, len(data), PACLEN):
        plain.send("D", PLAIN, CALLER, data[i:i + PACLEN])
    caller.until(lambda: len(caller.data) >= len(data), "the plain data")
    if caller.data != data:
        sys.exit("bench/yapp_air.py: the plain data arrived changed")
    result = len(data) / (caller.arrival(len(data) - 1) - start)
    plain.send("d", PLAIN, CALLER)
    caller.agw.expect("d")
    plain.sock.close()
    return result


def yapp_packets(stream, start):
    """The file's bytes from the YAPP data packets at start up to the end of
    file, with the offset of the last data byte."""
    out, at, last = b"", start, None
    while True:
        stream.until(lambda: len(stream.data) >= at + 2, "a YAPP packet")
        kind, length = stream.data[at], stream.data[at + 1] or 256
        if kind == 0x03:  # end of file
            return out, last
        if kind != 0x02:
            sys.exit(f"bench/yapp_air.py: YAPP packet {kind:#x} where data was due")
        stream.until(lambda: len(stream.data) >= at + 2 + length, "a YAPP data packet")
        out += stream.data[at + 2:at + 2 + length]
        last = at + 1 + length
        at += 2 + length


def yapp_round(caller, round_no, home):
    data = payload(round_no)
    with open(os.path.join(home, "FILES", "A", "DATA.BIN"), "wb") as f:
        f.write(data)
    caller.data, caller.times = b"", []
    caller.agw.send("D", CALLER, STATION, b"DY A DATA.BIN\r")
    at = caller.wait_for(b"\x05\x01")  # send init
    caller.agw.send("D", CALLER, STATION, b"\x06\x01")
    at = caller.wait_for(b"\x00", caller.wait_for(b"\x01", at))  # the header's name
    at = caller.wait_for(b"\x00", at)  # and its size
    start = time.monotonic()
    caller.agw.send("D", CALLER, STATION, b"\x06\x02")
    got, last = yapp_packets(caller, at)
    caller.agw.send("D", CALLER, STATION, b"\x06\x03")
    caller.wait_for(b"\x04\x01", last)
    caller.agw.send("D", CALLER, STATION, b"\x06\x04")
    caller.wait_for(b")>\r", last)
    if got != data:
        sys.exit("bench/yapp_air.py: the YAPP file arrived changed")
    return len(data) / (caller.arrival(last) - start)


def make_home(work):
    home = os.path.join(work, "home")
    subprocess.run([BINARY, "--home", home, "--init", "--call", STATION], check=True, stdout=subprocess.DEVNULL)
    os.makedirs(os.path.join(home, "FILES", "A"))
    with open(os.path.join(home, "pms", "vornpms.cfg"), "w") as f:
        f.write(f"{STATION}\r\nBench PMS\r\nA,FILES\\A\\,Files,Y,Y\r\n*\r\n$c de $N ($M)>\r\n$C>\r\n$C#>\r\n"
                "Mail for: $L\r\nN\r\nNorthtown\r\nY\r\n")
    return home


def median(values):
    return sorted(values)[len(values) // 2]


def main():
    subprocess.run(["ip", "link", "set", "lo", "up"], check=True)
    work = tempfile.mkdtemp(prefix="vyair")
    radios, station = [], None
    try:
        for fifo in ("a", "b", "a.out", "b.out"):
            os.mkfifo(os.path.join(work, fifo))
        radios = [start_radio(work, "a", "b", STATION, STATION_AGW), start_radio(work, "b", "a", CALLER, CALLER_AGW)]
        home = make_home(work)
        station = subprocess.Popen([BINARY, "--home", home, "--headless", "--agw", f"127.0.0.1:{STATION_AGW}"],
                                   stdout=subprocess.DEVNULL, stderr=open(os.path.join(work, "station.log"), "w"))
        caller = Stream(Agw(CALLER_AGW, CALLER))
        time.sleep(2)  # the station registers its call
        caller.agw.send("C", CALLER, STATION)
        caller.agw.expect("C")
        caller.wait_for(b"Type PMS")
        caller.agw.send("D", CALLER, STATION, b"PMS\r")
        caller.wait_for(b"name >")
        caller.agw.send("D", CALLER, STATION, b"Bench\r")
        caller.wait_for(b")>\r")
        plain, yapp = [], []
        for n in range(ROUNDS):
            plain.append(plain_round(caller, n))
            yapp.append(yapp_round(caller, n, home))
            print(f"round {n + 1}: plain {plain[-1]:7.0f} B/s  YAPP {yapp[-1]:7.0f} B/s  "
                  f"({yapp[-1] / plain[-1]:.2f}x)", flush=True)
        p, y = median(plain), median(yapp)
        print(f"plain AX.25 data, {SIZE // 1024} KiB at {BAUD} baud (median of {ROUNDS})   {p:7.0f} B/s")
        print(f"YAPP download over AGW, the same link (median of {ROUNDS})     {y:7.0f} B/s")
        print(f"YAPP over plain                                          {y / p:7.2f}x   goal >= 0.95x")
    finally:
        if station:
            station.terminate()
            station.wait()
        for r in radios:
            r.terminate()
            r.wait()
        if os.environ.get("VORN_YAPP_AIR_KEEP"):
            print("kept", work)
        else:
            shutil.rmtree(work, ignore_errors=True)


main()

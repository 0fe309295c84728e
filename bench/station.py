#!/usr/bin/env python3
"""The built station as its users meet it, timed from outside.

Runs the binary in a tmux terminal with its telnet listener and prints, each
beside its goal: the full listing of 30,000 messages a telnet user waits for,
beside the same bytes from a sender that has them ready; received text through the whole station (node, link, ANSI
interpreter, terminal window, history, curses front end), plain and in
colour; the idle CPU with the PMS online, a telnet user connected and the
monitor on; the peak memory after a long session and a full listing of
60,000 messages; a headless start to its first caller answered; and a
forwarding run of the sample script over a TCP route to a BBS played by the
bench, from the connect to the first offer the BBS receives.

Received text is timed beside `cat` of the same bytes into a pane of the
same size, and again with the station headless (no terminal to draw on).

Usage: bench/station.py BINARY; BENCH_ONLY=listing, received, idle, rss,
start or offer runs that case alone.
"""
import contextlib
import os
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import time

BINARY = os.path.abspath(sys.argv[1])
CALL = "N0CALL"
WAIT_S = 30
PUSH_BYTES = 32 * 1024 * 1024  # long enough that finding the end on the screen adds little


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def make_home(work):
    home = os.path.join(work, "home")
    subprocess.run([BINARY, "--home", home, "--init"], check=True, stdout=subprocess.DEVNULL)
    return home


class Tmux:
    """One tmux server of its own with the station in its only pane."""

    def __init__(self, work, command):
        self.sock = os.path.join(work, "tmux.sock")
        self.pidfile = os.path.join(work, "pid")
        self.run("new-session", "-d", "-x", "80", "-y", "25",
                 f"cd {work} && echo $$ > {self.pidfile} && exec {command}")
        self.pid = int(wait_for(lambda: open(self.pidfile).read().strip() or None))

    def run(self, *args):
        return subprocess.run(["tmux", "-S", self.sock, *args], capture_output=True, text=True).stdout

    def screen(self):
        return self.run("capture-pane", "-p")

    def keys(self, *keys):
        self.run("send-keys", *keys)

    def wait_for(self, text, gone=False):
        wait_for(lambda: (text in self.screen()) != gone or None, poll=0.05)

    def close(self):
        self.run("kill-server")


def wait_for(found, poll=0.02):
    """Polls found() until it gives something, for at most WAIT_S seconds."""
    end = time.monotonic() + WAIT_S
    while time.monotonic() < end:
        try:
            value = found()
        except OSError:
            value = None
        if value:
            return value
        time.sleep(poll)
    sys.exit("bench/station.py: the station did not answer in time")


class TelnetUser:
    def __init__(self, port):
        self.sock = wait_for(lambda: socket.create_connection(("127.0.0.1", port)))
        self.received = bytearray()

    def expect(self, text):
        """Reads until text has come; each byte is looked at once, so that a
        long listing costs the client no more than a real one's."""
        want = text.encode()
        self.sock.settimeout(WAIT_S)
        looked = 0
        while self.received.find(want, looked) < 0:
            looked = max(0, len(self.received) - len(want) + 1)
            chunk = self.sock.recv(65536)
            if not chunk:
                sys.exit(f"bench/station.py: connection closed waiting for {text!r}")
            self.received += chunk

    def send(self, text):
        self.sock.sendall(text.encode() if isinstance(text, str) else text)

    def connect_to_station(self):
        self.expect("Callsign: ")
        self.send("G4XYZ\r")
        self.expect("NODE> ")
        self.send(f"C {CALL}\r")
        self.expect(f"*** Connected to {CALL}")

    def log_on_to_pms(self):
        self.send("PMS\r")
        self.expect("tell me your name >\r")
        self.send("Bench\r")
        self.expect(")>\r")


def start_station(work, home, port, options=""):
    term = Tmux(work, f"{BINARY} --home {home} --telnet 127.0.0.1:{port} {options}")
    term.wait_for("VORN Driver V 1.40")
    term.keys("Enter")  # a key closes the start-up box
    term.wait_for("VORN Driver V 1.40", gone=True)
    return term


@contextlib.contextmanager
def work_dir():
    """A scratch directory for one measurement, removed after it."""
    work = tempfile.mkdtemp(prefix="vorn-bench-")
    try:
        yield work
    finally:
        shutil.rmtree(work, ignore_errors=True)


@contextlib.contextmanager
def station_with_user(messages=0, to_user=False):
    """A station in tmux on a fresh home (with a base of messages messages),
    and a telnet user connected to its terminal; ended after."""
    with work_dir() as work:
        home = make_home(work)
        if messages:
            write_base(home, messages, "G4XYZ" if to_user else None)
        port = free_port()
        term = start_station(work, home, port)
        try:
            user = TelnetUser(port)
            user.connect_to_station()
            yield term, user, port
        finally:
            term.close()


def text_block(colour):
    lines = []
    for n in range(64):
        words = f"line {n:02d} of the text a station sends, as long as lines usually are"
        if colour:
            lines.append(f"\x1b[1;{31 + n % 7}mline {n:02d}\x1b[0m of the \x1b[44mtext\x1b[0m a station"
                         f" sends, \x1b[32mcoloured\x1b[0m as ANSI art is")
        else:
            lines.append(words)
    return ("\r".join(lines) + "\r").encode()


def received_rate(colour):
    """MB/s of text a telnet station pushes at the terminal until it shows,
    by the clock and by the CPU time the station spent on it."""
    with station_with_user() as (term, user, _):
        # The connect's own greeting and tune come first; the clock starts
        # once the terminal shows a line sent after them.
        user.send("THE PUSH BEGINS\r")
        term.wait_for("THE PUSH BEGINS")
        data, marker = pushed_text(colour)
        hz = os.sysconf("SC_CLK_TCK")
        start, ticks = time.monotonic(), cpu_ticks(term.pid)
        user.send(data + f"\r{marker}\r".encode())
        term.wait_for(marker)
        seconds, cpu = time.monotonic() - start, (cpu_ticks(term.pid) - ticks) / hz
        return len(data) / seconds / 1e6, len(data) / max(cpu, 1 / hz) / 1e6


def pushed_text(colour):
    """The bytes a station pushes (PUSH_BYTES of lines), and the line that ends them."""
    block = text_block(colour)
    return block * (PUSH_BYTES // len(block)), f"END OF THE PUSH {os.getpid()}"


def cat_rate(colour):
    """MB/s of the same bytes cat writes into a tmux pane of the same size:
    what the terminal itself takes, the station's peer in the same run."""
    with work_dir() as work:
        data, marker = pushed_text(colour)
        path = os.path.join(work, "pushed")
        with open(path, "wb") as f:
            f.write(data.replace(b"\r", b"\r\n") + f"\r\n{marker}\r\n".encode())
        term = Tmux(work, f"sh -c 'read x; cat {path}; exec sleep {WAIT_S * 4}'")
        try:
            term.wait_for("")
            start = time.monotonic()
            term.keys("Enter")
            term.wait_for(marker)
            return len(data) / (time.monotonic() - start) / 1e6
        finally:
            term.close()


def headless_rate(colour):
    """MB/s of the same bytes through a headless station (no terminal to draw
    on), by the clock and by its CPU time. The end is a connect line the
    station writes to its connect log: every line before it has been taken."""
    with headless_station() as (home, station, user, _):
        time.sleep(5)  # the greeting and the connect tune
        data, marker = pushed_text(colour)
        log = os.path.join(home, "vorn.log")
        hz = os.sysconf("SC_CLK_TCK")
        start, ticks = time.monotonic(), cpu_ticks(station.pid)
        user.send(data + f"\r*** CONNECTED to {marker}\r".encode())
        wait_for(lambda: os.path.exists(log) and marker in open(log, errors="replace").read(), poll=0.005)
        seconds, cpu = time.monotonic() - start, (cpu_ticks(station.pid) - ticks) / hz
        return len(data) / seconds / 1e6, len(data) / max(cpu, 1 / hz) / 1e6


@contextlib.contextmanager
def headless_station():
    """A headless station in a fresh home with a telnet user connected to its
    terminal and greeted: (home, process, user, when the process started)."""
    with work_dir() as work:
        home = make_home(work)
        port = free_port()
        started = time.monotonic()
        station = subprocess.Popen([BINARY, "--home", home, "--headless", "--telnet", f"127.0.0.1:{port}"],
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            user = TelnetUser(port)
            user.connect_to_station()
            user.expect("[VORN-1.40-$]")
            yield home, station, user, started
        finally:
            station.terminate()
            station.wait()


def cpu_ticks(pid):
    fields = open(f"/proc/{pid}/stat").read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])


def idle_cpu(seconds=10):
    """Share of a core used with the PMS online, a user connected, the monitor on."""
    with station_with_user() as (term, _, _):
        time.sleep(1)
        hz = os.sysconf("SC_CLK_TCK")
        before, start = cpu_ticks(term.pid), time.monotonic()
        time.sleep(seconds)
        used = (cpu_ticks(term.pid) - before) / hz
        return 100 * used / (time.monotonic() - start)


def write_base(home, messages, to=None):
    """A message base of messages messages in the station's files; with to,
    every one is for that address (the bench's telnet user, who lists them
    all, or a BBS they wait for)."""
    pms = os.path.join(home, "pms")
    index, text = bytearray(), bytearray()
    for n in range(1, messages + 1):
        address = to or (f"G{n % 10}XYZ" if n % 3 else "ALL @ EU")
        body = "A line of the message body, as users write them.\n" * 3
        block = f"{address}\nG{n % 7}DEF\nSubject {n}\n0101/1200\n{body}\x1a".encode()
        index += struct.pack("<IHHH", len(text), 3 * 49, 8 if n % 3 else 0, n)
        text += block
    with open(os.path.join(pms, "vornpms.idx"), "wb") as f:
        f.write(index)
    with open(os.path.join(pms, "vornpms.msg"), "wb") as f:
        f.write(text)
    open(os.path.join(pms, "vornpms.usr"), "wb").close()
    with open(os.path.join(pms, "vornpms.sys"), "wb") as f:
        f.write(struct.pack("<HHH", 0, messages, messages))


def peak_rss(messages=60000):
    """Peak resident memory in MB after a long session and a full listing."""
    with station_with_user(messages) as (term, talker, port):
        talker.send(text_block(True) * 200 + b"\rTHE LONG SESSION ENDS\r")
        term.wait_for("THE LONG SESSION ENDS")
        talker.sock.close()
        term.wait_for("DISCONNECTED")
        user = TelnetUser(port)
        user.connect_to_station()
        user.log_on_to_pms()
        user.received = bytearray()
        user.send("L\r")
        user.expect(")>\r")
        with open(f"/proc/{term.pid}/status") as status:
            peak = next(line for line in status if line.startswith("VmHWM:"))
        return int(peak.split()[1]) / 1024


def full_listing(messages=30000):
    """Seconds a telnet user waits for L of a base of messages messages, all
    listed (as many rows as the sysop's full L), from the command to the
    prompt after it; and the bytes that came."""
    with station_with_user(messages, to_user=True) as (_, user, _):
        user.log_on_to_pms()
        user.received = bytearray()
        start = time.monotonic()
        user.send("L\r")
        user.expect(")>\r")
        return time.monotonic() - start, len(user.received)


def socket_floor(size):
    """Seconds the same client takes to receive size bytes over loopback from
    a sender that has them all ready: the floor of a listing."""
    with socket.socket() as server:
        server.bind(("127.0.0.1", 0))
        server.listen(1)
        pid = os.fork()
        if pid == 0:
            peer, _ = server.accept()
            peer.recv(1)
            peer.sendall(b"x" * (size - 3) + b")>\r")
            peer.close()
            os._exit(0)
        user = TelnetUser(server.getsockname()[1])
        start = time.monotonic()
        user.send("L")
        user.expect(")>\r")
        seconds = time.monotonic() - start
        user.sock.close()
        os.waitpid(pid, 0)
        return seconds


def headless_start():
    """Seconds from starting a headless station to the program's greeting of its first caller."""
    with headless_station() as (_, _, _, started):
        return time.monotonic() - started


BBS = "GB7BBS"
BBS_PASSWORD = "SECRET"
QUIET_WAITS_S = (8 + 18) / 18.2  # the quiet moments of the switch to transparent mode
OFFERS = ("SP ", "SB ", "ST ", "FA ", "FB ")  # the lines an offer begins with, plain or batched


class BbsListener:
    """A BBS's telnet port on loopback that answers as a BBS does: the login
    prompts, its identifier and its prompt, then a prompt after the
    station's identifier; it notes when the station connected, when it was
    last prompted and when the first offer came."""

    def __init__(self):
        self.server = socket.socket()
        self.server.bind(("127.0.0.1", 0))
        self.server.listen(1)
        self.port = self.server.getsockname()[1]
        self.received = b""

    def line(self):
        while b"\r" not in self.received:
            chunk = self.sock.recv(4096)
            if not chunk:
                sys.exit("bench/station.py: the station hung up on the BBS")
            self.received += chunk
        line, self.received = self.received.split(b"\r", 1)
        return line.decode("latin-1").strip("\n")

    def serve(self):
        """Seconds from the connect to the first offer, and from the prompt
        after the station's identifier to that offer."""
        self.server.settimeout(WAIT_S)
        self.sock, _ = self.server.accept()
        connected = time.monotonic()
        self.sock.settimeout(WAIT_S)
        self.sock.sendall(b"Callsign : ")
        self.line()
        self.sock.sendall(b"Password : ")
        self.line()
        self.sock.sendall(b"[XBBS-1.0-H$]\rWelcome to the bench BBS\r>\r")
        while not self.line().startswith("["):
            pass
        self.sock.sendall(b">\r")
        prompted = time.monotonic()
        while not self.line().startswith(OFFERS):
            pass
        offered = time.monotonic()
        self.sock.close()
        self.server.close()
        return offered - connected, offered - prompted


def first_offer():
    """A forwarding run as the sample script makes it, over a route to a BBS
    with a message waiting for it: the seconds from the connect to the first
    offer, and from the BBS's prompt to the offer."""
    with work_dir() as work:
        home = make_home(work)
        write_base(home, 1, f"G4XYZ @ {BBS}")
        script_path = os.path.join(home, "script", "forward.scr")
        script = open(script_path).read().replace("GB7BBS", BBS).replace("REPLY PASSWORD^M", f"REPLY {BBS_PASSWORD}^M")
        with open(script_path, "w") as f:
            f.write(script)
        bbs = BbsListener()
        term = start_station(work, home, free_port(), f"--route {BBS}=127.0.0.1:{bbs.port} -S script/forward.scr")
        try:
            return bbs.serve()
        finally:
            term.close()


def offer_report():
    runs = sorted(first_offer() for _ in range(5))
    total, after_prompt = runs[2]
    report("a BBS route: connect to the first offer (median of 5)", total, "s", "< 2 s")
    report("  of it the login and identifiers, to the BBS's prompt", (total - after_prompt) * 1000, "ms",
           "(the script's replies and the BBS's answers)")
    report("  of it the BBS's prompt to the offer", after_prompt, "s",
           f"(ratio {after_prompt / QUIET_WAITS_S:.2f}x the mode switch's quiet moments, {QUIET_WAITS_S:.2f} s)")


def median(runs, measure):
    values = sorted(measure() for _ in range(runs))
    return values[len(values) // 2]


def report(name, value, unit, goal):
    print(f"{name:<58} {value:9.2f} {unit:<6} goal {goal}")


def run_listing():
    listings = [full_listing() for _ in range(5)]
    listed = sorted(t for t, _ in listings)[2]
    floor = median(5, lambda: socket_floor(listings[0][1]))
    report(f"full L of 30,000 over telnet, {listings[0][1] / 1e6:.2f} MB (median of 5)", listed * 1000, "ms",
           "< 100 ms")
    report("  the same bytes to the same client from a ready sender", floor * 1000, "ms",
           f"(ratio {listed / floor:.1f}x)")
    double = sorted(t for t, _ in (full_listing(60000) for _ in range(5)))[2]
    report("  full L of 60,000 (median of 5)", double * 1000, "ms",
           f"linear: {double / listed:.2f}x the time of 30,000")


def run_received():
    for name, colour in (("plain", False), ("ANSI colour", True)):
        runs = [received_rate(colour) for _ in range(5)]
        cat = median(5, lambda: cat_rate(colour))
        rate = sorted(r[0] for r in runs)[2]
        report(f"received text, {name} (median of 5)", rate, "MB/s", f">= 2x cat (ratio {rate / cat:.2f}x)")
        report(f"  cat of the same bytes into a pane of the same size", cat, "MB/s", "")
        report(f"  per CPU second of the station", sorted(r[1] for r in runs)[2], "MB/s",
               "(the station's own work, whatever else the machine runs)")
        headless = [headless_rate(colour) for _ in range(5)]
        report(f"  headless (median of 5)", sorted(r[0] for r in headless)[2], "MB/s", ">= 60 MB/s")
        report(f"  headless, per CPU second", sorted(r[1] for r in headless)[2], "MB/s", "")


CASES = {
    "listing": run_listing,
    "received": run_received,
    "idle": lambda: report("idle CPU: PMS online, telnet user connected, monitor on", idle_cpu(), "%",
                           "< 0.5% of a core"),
    "rss": lambda: report("peak RSS: long session, full listing of 60,000", peak_rss(), "MB", "< 16 MB"),
    "start": lambda: report("headless start to first caller answered", median(3, headless_start), "s", "< 1 s"),
    "offer": offer_report,
}

only = os.environ.get("BENCH_ONLY")
for case in [only] if only else CASES:
    CASES[case]()

#!/usr/bin/python3
"""The supervisor as a service, with real processes: real zelt against a real cncsim and
sapsim on a real SQLite or PostgreSQL cell database (the cells of scripts/shift.py).

  second-start  a second zelt for the same machine ends with status 3, naming the first's
                host and process, having written nothing and sent nothing; a lock left by a
                killed zelt is taken over; another machine number runs beside it
  two-hosts     two data folders (two PCs) on one PostgreSQL database: the database's lock
                refuses the second
  sigterm       SIGTERM while a pallet machines: exit 0 within 5 s, the periods closed at
                the signal's time, the stop recorded, the link closed
  notify        READY=1 once the pallets are synchronised, WATCHDOG=1 from the sequencer's
                tick and STOPPING=1 on SIGTERM, on a NOTIFY_SOCKET this script opens

Each case prints what it checks and ends non-zero on the first fault.
"""
import argparse
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "scripts"))
import shift  # noqa: E402  (the cells, databases and simulators of the shifts)


class Fault(Exception):
    pass


def say(text):
    print("service-check: " + text, flush=True)


def require(condition, text):
    if not condition:
        raise Fault(text)
    say("ok: " + text)


class NotifySocket:
    """The service manager's end of sd_notify: a datagram socket in a folder of its own,
    read all the time as systemd reads it."""

    def __init__(self, folder):
        self.path = os.path.join(folder, "notify.sock")
        self.socket = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
        self.socket.bind(self.path)
        self.socket.settimeout(0.2)
        self.messages = []
        self.lock = threading.Lock()
        self.open = True
        self.reader = threading.Thread(target=self.receive, daemon=True)
        self.reader.start()

    def receive(self):
        while self.open:
            try:
                data = self.socket.recv(4096)
            except (socket.timeout, OSError):
                continue
            with self.lock:
                self.messages += data.decode("utf-8", "replace").splitlines()

    def read(self):
        with self.lock:
            return list(self.messages)

    def clear(self):
        with self.lock:
            self.messages.clear()

    def wait_for(self, message, seconds):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            if message in self.read():
                return True
            time.sleep(0.1)
        return False

    def close(self):
        self.open = False
        self.reader.join()
        self.socket.close()


class Site:
    """Everything a case runs on: a folder, the database, sapsim, and cells with their
    control simulators and supervisors."""

    def __init__(self, args):
        self.args = args
        self.folder = tempfile.mkdtemp(prefix="zelt-service.")
        self.server = None
        if args.engine == "postgresql":
            if not args.pg_port:
                self.server = shift.PostgresServer()
                args.pg_port = self.server.port
            name = "zelt_service_%d" % os.getpid()
            shift.create_pg_database(args.pg_port, name)
            self.db = shift.Database("postgresql", pg_port=args.pg_port, pg_name=name)
        else:
            self.db = shift.Database("sqlite", sqlite_path=os.path.join(self.folder, "zelt.db"))
        self.sap_port = shift.free_port()
        os.makedirs(os.path.join(self.folder, "sapsim"))
        self.sapsim = subprocess.Popen(
            [args.build + "/sim/sap/sapsim", "--port", str(self.sap_port), "--data", os.path.join(ROOT, "sim", "sap", "data"),
             "--record", os.path.join(self.folder, "sapsim")],
            stdout=open(os.path.join(self.folder, "sapsim.log"), "w"), stderr=subprocess.STDOUT)
        self.notify = NotifySocket(self.folder)
        self.cells = []
        self.supervisors = []
        self.created = False

    def cell(self, name, machine, offset=0, first_pallet=1, rows=True):
        """A cell in a data folder of its own (a PC of its own); rows: its stations, pallets
        and parts in the database."""
        data = os.path.join(self.folder, name)
        os.makedirs(data, exist_ok=True)
        cell = shift.Cell(self.args, len(self.cells) + 1, machine, offset, first_pallet, data, self.db, self.sap_port, None)
        cell.write_settings()
        if not self.created:
            subprocess.run([self.args.build + "/src/app/zelt", cell.settings, "--create-database"], check=True,
                           stdout=subprocess.DEVNULL, env=dict(os.environ, BRYA_ROOT=data))
            self.created = True
        if rows:
            cell.add_cell_rows(2, "%s-" % name)
        self.cells.append(cell)
        return cell

    def start(self, cell, automatic=True, notify=False):
        """A supervisor of the cell, its output in a file of its own."""
        arguments = [self.args.build + "/src/app/zelt", cell.settings, "--headless", "--unattended",
                     "--time-scale", str(self.args.time_scale)]
        if automatic:
            arguments.append("--automatic")
        env = dict(os.environ, BRYA_ROOT=cell.data)
        env.pop("NOTIFY_SOCKET", None)
        if notify:
            # A watchdog of 2 s: the supervisor pings it at most every half second.
            env.update(NOTIFY_SOCKET=self.notify.path, WATCHDOG_USEC="2000000")
        output = open(os.path.join(cell.data, "zelt-%d.log" % (len(os.listdir(cell.data)))), "w")
        process = subprocess.Popen(arguments, stdout=output, stderr=subprocess.PIPE, env=env, text=True)
        process.output = output.name
        self.supervisors.append(process)
        return process

    def close(self):
        for process in self.supervisors:
            process.send_signal(signal.SIGCONT)
            stop(process)
        for cell in self.cells:
            cell.stop()
        self.sapsim.terminate()
        self.sapsim.wait()
        self.notify.close()
        if self.server:
            self.server.stop()
        if not self.args.keep:
            shutil.rmtree(self.folder, ignore_errors=True)
        else:
            say("kept " + self.folder)


def wait_ready(site, process, seconds=60):
    if not site.notify.wait_for("READY=1", seconds):
        stop(process)
        raise Fault("the supervisor never told READY=1 (log %s)" % process.output)


def stop(process, seconds=30):
    if process.poll() is None:
        process.send_signal(signal.SIGTERM)
        try:
            process.wait(seconds)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
    return process.returncode


def database_snapshot(db):
    tables = ["Maskiner", "Palett", "Buffer", "MaskinTid", "MaskinTilstand", "DriftsMelding", "AktiveMeldinger",
              "Produsert"]
    return {table: sorted(map(repr, db.rows("Select * From " + table))) for table in tables}


def folder_snapshot(folder):
    files = {}
    for path, _, names in os.walk(folder):
        for name in names:
            full = os.path.join(path, name)
            if os.path.exists(full):
                info = os.stat(full)
                files[os.path.relpath(full, folder)] = (info.st_size, info.st_mtime_ns)
    return files


def refused_start(site, cell, holder, where):
    """A start that must end with status 3 while the holder is stopped (SIGSTOP), so that
    nothing the holder does can hide what the second start did."""
    before = None
    for _ in range(40):
        holder.send_signal(signal.SIGSTOP)
        time.sleep(0.3)
        try:
            before = (database_snapshot(site.db), folder_snapshot(site.folder))
            break
        except Exception as error:  # stopped in the middle of a write that holds the database
            say("the holder is stopped inside a write (%s); once more" % error)
            holder.send_signal(signal.SIGCONT)
            time.sleep(0.2)
    if before is None:
        holder.send_signal(signal.SIGCONT)
        raise Fault("the first supervisor could not be stopped outside a write")
    try:
        second = site.start(cell, notify=True)
        try:
            _, error = second.communicate(timeout=30)
        except subprocess.TimeoutExpired:
            stop(second)
            raise Fault("the second start for machine %d did not end" % cell.machine)
        require(second.returncode == 3, "the second start for machine %d ends with status 3 (got %s)"
                % (cell.machine, second.returncode))
        expected = "machine %d is already supervised by process %d on host %s (%s)" % (
            cell.machine, holder.pid, socket.gethostname(), where)
        require(expected in error, "it says: %s (got %r)" % (expected, error.strip()))
        database, files = before
        require(database_snapshot(site.db) == database, "it wrote nothing to the cell database")
        after = folder_snapshot(site.folder)
        # The control simulator goes on logging the cycle it runs; the second start's own
        # output is this script's file.
        ours = (os.path.basename(second.output), "cncsim.log")
        changed = sorted(name for name in set(files) | set(after)
                         if files.get(name) != after.get(name) and os.path.basename(name) not in ours)
        require(not changed, "it wrote no file (changed: %s)" % changed)
    finally:
        holder.send_signal(signal.SIGCONT)


def control_connections(cell):
    path = os.path.join(cell.data, "cncsim.log")
    return len(re.findall(r"connection from ", open(path, encoding="utf-8", errors="replace").read()))


# ---- Cases ------------------------------------------------------------------------------

def second_start(site):
    cell = site.cell("pc1", 7)
    cell.start_control()
    first = site.start(cell, notify=True)
    wait_ready(site, first)
    connections = control_connections(cell)
    refused_start(site, cell, first, "lock file of the data folder")
    require(control_connections(cell) == connections, "it sent nothing to the control (no connection)")

    # Another machine on the same database and PC runs beside it.
    other = site.cell("pc1-m8", 8, offset=4, first_pallet=11)
    other.start_control()
    beside = site.start(other, automatic=False)
    time.sleep(5)
    require(beside.poll() is None, "machine 8 runs beside machine 7 on the same database")
    require(stop(beside) == 0, "machine 8 ends with status 0 on SIGTERM")

    # A supervisor killed without a chance to clean up leaves its locks: taken over.
    first.kill()
    first.wait()
    site.notify.clear()
    again = site.start(cell, notify=True)
    wait_ready(site, again)
    require(again.poll() is None, "a lock left by a killed supervisor is taken over")
    require(stop(again) == 0, "the new supervisor ends with status 0 on SIGTERM")


def two_hosts(site):
    pc1 = site.cell("pc1", 7)
    pc2 = site.cell("pc2", 7, rows=False)  # the same machine, set up on a second PC
    pc1.start_control()
    pc2.cnc_port = pc1.cnc_port
    pc2.write_settings()
    first = site.start(pc1, notify=True)
    wait_ready(site, first)
    refused_start(site, pc2, first, "lock on the cell database")
    require(stop(first) == 0, "the first supervisor ends with status 0 on SIGTERM")
    # Once the first has ended, the second PC may take the machine.
    site.notify.clear()
    second = site.start(pc2, notify=True)
    wait_ready(site, second)
    require(stop(second) == 0, "the second PC supervises machine 7 once the first has ended")


def sigterm(site):
    cell = site.cell("pc1", 7)
    cell.start_control()
    zelt = site.start(cell, notify=True)
    wait_ready(site, zelt)
    deadline = time.monotonic() + 120
    while not any(re.search(shift.MACHINING, e) for e in cell.new_control_events()):
        if time.monotonic() > deadline or zelt.poll() is not None:
            stop(zelt)
            raise Fault("no main program was started (log %s)" % zelt.output)
        time.sleep(0.2)
    time.sleep(1)
    open_before = site.db.rows("Select Start, Beskrivelse From MaskinTid Where MaskNo = 7 And Slutt Is Null")
    sent = time.monotonic()
    zelt.send_signal(signal.SIGTERM)
    try:
        zelt.wait(5)
    except subprocess.TimeoutExpired:
        if shutil.which("gdb"):
            subprocess.run(["gdb", "-p", str(zelt.pid), "-batch", "-ex", "thread apply all bt 30"],
                           stdout=open(zelt.output + ".stacks", "w"), stderr=subprocess.STDOUT)
        zelt.kill()
        raise Fault("the supervisor did not end within 5 s of SIGTERM (its threads: %s.stacks)" % zelt.output)
    took = time.monotonic() - sent
    require(zelt.returncode == 0, "SIGTERM ends the supervisor with status 0 in %.1f s (got %s)" % (took, zelt.returncode))

    # The signal's time is where the running periods end and the stopped ones begin.
    stopped = site.db.rows("Select Start, Beskrivelse, Driftsstatus From MaskinTid Where MaskNo = 7 And Slutt Is Null")
    require(len(stopped) == 1 and stopped[0][1] == "ZELT stoppet", "one open MaskinTid period, \"ZELT stoppet\": %s"
            % (stopped,))
    at = stopped[0][0]
    closed = site.db.rows("Select Beskrivelse From MaskinTid Where MaskNo = 7 And Slutt = ?", at)
    require(open_before and len(closed) == 1 and closed[0][0] == open_before[0][1],
            "the running period \"%s\" ends at the signal's time %s" % (open_before[0][1] if open_before else None, at))
    state = site.db.rows("Select Modus, Status, Start From MaskinTilstand Where MaskNo = 7 And Slutt Is Null")
    require(state == [(-1, -1, at)], "the control state period -1/-1 opens at the same time: %s" % (state,))
    require(site.db.rows("Select Count(*) From MaskinTilstand Where MaskNo = 7 And Slutt = ?", at)[0][0] == 1,
            "the running control state period ends at that time")
    messages = site.db.rows("Select Feil, Melding, Dato From DriftsMelding Where MaskNo = 7 And Melding Like ?",
                            "Programmet avsluttet av systemet%")
    require(messages == [(1, "Programmet avsluttet av systemet (SIGTERM)", at)],
            "the stop is an operating message at the signal's time: %s" % (messages,))
    require(site.db.value("Select Modus From Maskiner Where MaskNo = 7") == 0, "the supervisor mode is manual")
    causes = []
    for path, _, names in os.walk(os.path.join(cell.data, "Temp")):
        causes += [open(os.path.join(path, n), encoding="cp1252").read() for n in names if n.startswith("Stopp-")]
    require(len(causes) == 1 and "Programmet avsluttet av systemet" in causes[0].splitlines()[2:],
            "the stop-cause file carries the cause \"Programmet avsluttet av systemet\": %s" % causes)
    log = open(os.path.join(cell.data, "cncsim.log"), encoding="utf-8", errors="replace").read()
    require("connection closed" in log[log.rfind("connection from "):], "the link to the control was closed")


def notify(site):
    cell = site.cell("pc1", 7)
    cell.start_control()
    zelt = site.start(cell, notify=True)
    wait_ready(site, zelt)
    before = len(site.notify.read())
    deadline = time.monotonic() + 30
    while site.notify.read()[before:].count("WATCHDOG=1") < 2 and time.monotonic() < deadline:
        time.sleep(0.2)
    require(site.notify.read()[before:].count("WATCHDOG=1") >= 2, "the sequencer's tick pings the watchdog")
    zelt.send_signal(signal.SIGTERM)
    zelt.wait(10)
    require(site.notify.wait_for("STOPPING=1", 5), "SIGTERM is told as STOPPING=1")
    first = site.notify.read()
    require(first.index("READY=1") < first.index("STOPPING=1"), "READY=1 came before STOPPING=1")
    require(zelt.returncode == 0, "the supervisor ends with status 0")


CASES = {"second-start": second_start, "two-hosts": two_hosts, "sigterm": sigterm, "notify": notify}


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("case", choices=sorted(CASES))
    parser.add_argument("--build", default=os.environ.get("ZELT_BUILD_DIR", os.path.join(ROOT, "build")))
    parser.add_argument("--engine", choices=("sqlite", "postgresql"), default="sqlite")
    parser.add_argument("--pg-port", type=int, default=int(os.environ.get("ZELT_TEST_PG_PORT") or 0))
    parser.add_argument("--time-scale", type=float, default=20)
    parser.add_argument("--keep", action="store_true", help="keep the folder of the run")
    # The cells of the shifts without a status service of their own, and without the
    # database figures of the plant benchmark.
    parser.set_defaults(status=False, db_figures=False)
    args = parser.parse_args()
    if args.case == "two-hosts":
        args.engine = "postgresql"
    site = Site(args)
    try:
        CASES[args.case](site)
        say("%s on %s: passed" % (args.case, args.engine))
        return True
    except Fault as fault:
        say("FAILED: %s (folder %s)" % (fault, site.folder))
        args.keep = True
        return False
    finally:
        site.close()


if __name__ == "__main__":
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    sys.exit(0 if main() else 1)

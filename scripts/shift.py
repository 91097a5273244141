#!/usr/bin/python3
"""Unattended shifts of simulated cells, end to end.

Prepares one or more cells in a fresh database (SQLite, or PostgreSQL for several cells on
one database), starts a control simulator (cncsim) per cell, the SAP simulator and one
supervisor per cell (`zelt --headless --automatic --unattended --time-scale F`: no window,
no display needed; with --windows the window build, offscreen without a display), plays
the operator who mounts the next part on a pallet that comes back finished, and audits the
run: the production log, the controls' event logs, SAP's records and where the database
places the pallets against where the controls have them.

With --faults the shift of cell 1 is disturbed by every fault the control simulator can
raise, one at a time at varied steps (FAULT PLAN below); after each fault has stopped the
cell, the script plays the operator who clears the fault and starts the supervisor again
with --automatic, and the shift goes on. With --db-outage the cell database's PostgreSQL
server is stopped while cell 1 machines its first part and started again some seconds
later: the supervisor stops automatic running without moving a pallet, keeps the records
of what the machine did and, once the server is back, switches automatic running on again
by itself (--unattended). With --status every supervisor runs its status service and the
script follows each pallet's way through /api/cell (ready, in the machine, machining,
finished); --status-load N asks /api/cell N times a second meanwhile and reports the
latency; --plant (with several cells) also serves the plant view from the shared database
and checks its tiles; --status-hostile sets hostile clients on cell 1's service meanwhile.
--plant-load N serves the plant view and asks /api/plant N times a second; --db-figures
measures what each cell costs the database (statements, connections, the server's
processor) from PostgreSQL's own counters (bench/plant/plant-bench runs it for many cells).
scripts/demo, scripts/fault-shift and the CTest short forms all run this
program.

It ends non-zero when the shift did not finish in time or the audit found a fault.
"""
import argparse
import datetime
import http.client
import json
import os
import re
import signal
import socket
import sqlite3
import subprocess
import sys
import tempfile
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# The parts the cells machine in turn: order, operation, NC program, material, serial.
CATALOGUE = [("1000001", "0020", "123456_0020_7_03.DNC", "A123456B", "SN0001"),
             ("1000001", "0030", "111111_0020_7_01.DNC", "A123456B", "SN0002"),
             ("1000002", "0010", "654321_0010_7_01.DNC", "B654321", "SN0100")]

# Pallet status values of the cell database.
READY, MACHINING, FINISHED = 1, 2, 3
# Control station codes of the four places and their order from the station offset.
CODES = {"machine": 1, "mounting": 2, "buffer": 3, "changer": 100}
OFFSET_OF_CODE = {1: 1, 2: 2, 3: 3, 100: 4}


# Cells one database of the script can hold: two control pallet numbers each, up to 99.
MAX_CELLS = 40


def cell_layout(count):
    """Machine number, station offset and first of two pallets of each cell: machine 7 on
    stations 1-4 with pallets 1 and 2, machine 8 on stations 5-8 with pallets 11 and 12,
    then each further cell on the next machine number and the next four stations, with the
    next two pallets from 21 on (the control numbers its pallets up to 99)."""
    return [(7 + i, 4 * i, 1 + 10 * i if i < 2 else 21 + 2 * (i - 2)) for i in range(count)]


def say(text):
    print("shift: " + text, flush=True)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


# ---- Database ---------------------------------------------------------------------------

class Database:
    """The cell database as the script sees it: SQLite file or PostgreSQL database."""

    def __init__(self, engine, sqlite_path=None, pg_port=None, pg_name=None):
        self.engine = engine
        self.sqlite_path = sqlite_path
        self.pg_port = pg_port
        self.pg_name = pg_name
        self.session = None

    def connection_string(self, user="postgres"):
        if self.engine == "sqlite":
            return "Provider=SQLite;Data Source=" + self.sqlite_path
        return ("Provider=PostgreSQL;Data Source=127.0.0.1:%d;Initial Catalog=%s;User ID=%s"
                % (self.pg_port, self.pg_name, user))

    def connect(self):
        if self.engine == "sqlite":
            return sqlite3.connect(self.sqlite_path, timeout=30)
        import psycopg2
        return psycopg2.connect(host="127.0.0.1", port=self.pg_port, dbname=self.pg_name, user="postgres")

    def _sql(self, sql):
        return sql if self.engine == "sqlite" else sql.replace("?", "%s")

    def rows(self, sql, *params):
        return self._execute(sql, params, fetch=True)

    def value(self, sql, *params):
        rows = self.rows(sql, *params)
        return rows[0][0] if rows else None

    def run(self, sql, *params):
        self._execute(sql, params, fetch=False)

    def _execute(self, sql, params, fetch):
        if self.engine == "sqlite":
            con = self.connect()
            try:
                cur = con.cursor()
                cur.execute(sql, params)
                result = cur.fetchall() if fetch else None
                con.commit()
                return result
            finally:
                con.close()
        return self._execute_kept(sql, params, fetch)

    def _execute_kept(self, sql, params, fetch):
        """On PostgreSQL the script's statements share one kept session: a session per
        statement costs the server a process start each time, which with many cells takes
        the processor time the cells need. A session the server ended (an outage) is
        opened again once; a statement that fails on the new one too raises."""
        import psycopg2
        for attempt in (1, 2):
            if self.session is None:
                self.session = self.connect()
                self.session.autocommit = True
            try:
                cur = self.session.cursor()
                cur.execute(self._sql(sql), params)
                return cur.fetchall() if fetch else None
            except (psycopg2.OperationalError, psycopg2.InterfaceError):
                self.close()
                if attempt == 2:
                    raise

    def close(self):
        if self.session is not None:
            session, self.session = self.session, None
            session.close()

    def now(self):
        return "datetime('now', 'localtime')" if self.engine == "sqlite" else "localtimestamp(0)"


class PostgresServer:
    """A throwaway PostgreSQL cluster on a loopback port, when no server was given."""

    def __init__(self, settings=()):
        bins = sorted(d for d in os.listdir("/usr/lib/postgresql") if os.path.isdir("/usr/lib/postgresql/" + d + "/bin"))
        self.bin = "/usr/lib/postgresql/%s/bin/" % bins[-1]
        self.dir = tempfile.mkdtemp(prefix="zelt-shift-pg.")
        self.port = free_port()
        # Further server settings, "name=value" each.
        self.settings = "".join(" -c " + setting for setting in settings)
        self.as_postgres = []
        if os.getuid() == 0:
            subprocess.run(["chown", "postgres", self.dir], check=True)
            self.as_postgres = ["runuser", "-u", "postgres", "--"]
        subprocess.run(self.as_postgres + [self.bin + "initdb", "-D", self.dir + "/data", "-A", "trust", "-U", "postgres"],
                       check=True, stdout=subprocess.DEVNULL)
        self.start()

    def start(self):
        subprocess.run(self.as_postgres + [self.bin + "pg_ctl", "-D", self.dir + "/data", "-w", "-l", self.dir + "/server.log",
                                           "-o", "-p %d -k %s -c listen_addresses=127.0.0.1 -c fsync=off%s" % (self.port, self.dir, self.settings),
                                           "start"], check=True, stdout=subprocess.DEVNULL)

    def pause(self):
        """A fast stop: the server ends every session, as when the database host goes down."""
        subprocess.run(self.as_postgres + [self.bin + "pg_ctl", "-D", self.dir + "/data", "-m", "fast", "-w", "stop"],
                       check=True, stdout=subprocess.DEVNULL)

    def stop(self):
        subprocess.run(self.as_postgres + [self.bin + "pg_ctl", "-D", self.dir + "/data", "-m", "immediate", "stop"],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        subprocess.run(["rm", "-rf", self.dir])

    def postmaster(self):
        """The server's main process, whose children are its sessions."""
        with open(self.dir + "/data/postmaster.pid", encoding="utf-8") as f:
            return int(f.readline())


def create_pg_database(port, name):
    import psycopg2
    admin = psycopg2.connect(host="127.0.0.1", port=port, dbname="postgres", user="postgres")
    admin.autocommit = True
    admin.cursor().execute("Drop Database If Exists %s" % name)
    admin.cursor().execute("Create Database %s" % name)
    admin.close()


class Outage:
    """The cell database's server stopped as cell 1 starts machining its first part and
    started again after the given real seconds. While it is away the script leaves the
    database alone and watches that the cell sends no pallet anywhere."""

    def __init__(self, server, cell, seconds):
        self.server = server
        self.cell = cell
        self.seconds = seconds
        self.down_since = None
        self.over = False
        self.moves = []

    def turn(self, events):
        """True while the server is away."""
        if self.over:
            return False
        if self.down_since is None:
            if not any(re.search(MACHINING, e) for e in events):
                return False
            say("the PostgreSQL server stops for %g s while cell %d machines" % (self.seconds, self.cell.number))
            self.server.pause()
            self.down_since = time.monotonic()
            return True
        self.moves += [e for e in events if re.search(r" event: transport | event: cycle start program=", e)]
        if time.monotonic() - self.down_since < self.seconds:
            return True
        self.server.start()
        self.over = True
        say("the PostgreSQL server is back")
        return False

    def audit(self):
        if not self.over:
            return ["the PostgreSQL server was never stopped"]
        faults = ["the cell moved while its database was away:" + e for e in self.moves]
        temp = os.path.join(self.cell.data, "Temp")
        text = ""
        for folder, _, files in os.walk(temp):
            if "DriftsMeldinger.Txt" in files:
                text += open(os.path.join(folder, "DriftsMeldinger.Txt"), encoding="utf-8", errors="replace").read()
        if "Mangler databaseforbindelse - restart" not in text:
            faults.append("no operating message \"Mangler databaseforbindelse - restart\" in DriftsMeldinger.Txt below "
                          + temp)
        return faults


# ---- Alarms -------------------------------------------------------------------------------

class AlarmMailbox:
    """An SMTP server on loopback that keeps the subject of every alarm the cells send."""

    def __init__(self):
        from aiosmtpd.controller import Controller
        import email
        import email.policy
        self.subjects = []
        outer = self

        class Handler:
            async def handle_DATA(self, server, session, envelope):
                message = email.message_from_bytes(envelope.content, policy=email.policy.default)
                outer.subjects.append(str(message["Subject"]))
                return "250 OK"

        self.port = free_port()
        self.controller = Controller(Handler(), hostname="127.0.0.1", port=self.port)
        self.controller.start()

    def stop(self):
        self.controller.stop()


# ---- Cell -------------------------------------------------------------------------------

class Cell:
    """One cell: its control simulator, its supervisor, its settings and its parts."""

    def __init__(self, args, number, machine, offset, first_pallet, data, db, sap_port, mailbox):
        self.args = args
        self.number = number
        self.machine = machine
        self.offset = offset
        self.pallets = (first_pallet, first_pallet + 1)
        self.data = data
        self.db = db
        self.sap_port = sap_port
        self.mailbox = mailbox
        self.cnc_port = free_port()
        # With --db-figures each supervisor logs in under a role of its own, by which
        # PostgreSQL counts its statements and sessions apart from the others'.
        self.db_user = DbFigures.role(machine) if args.db_figures else "postgres"
        self.settings = os.path.join(data, "Brya.ini")
        self.cncsim = None
        self.zelt = None
        self.starts = 0
        self.queue = []
        self.parts = {}
        self.log_offset = 0

    def station(self, code):
        return self.offset + OFFSET_OF_CODE[code]

    # Preparation ----------------------------------------------------------------------------
    def write_settings(self):
        for folder in ("Temp", "NC"):
            os.makedirs(os.path.join(self.data, folder), exist_ok=True)
        text = open(os.path.join(ROOT, "config", "Brya.ini"), encoding="utf-8").read()
        text = (text.replace("@DATA@", self.data).replace("@CNC_PORT@", str(self.cnc_port))
                .replace("@SAP_PORT@", str(self.sap_port)).replace("@PROGRAM@", ROOT + "/assets/"))
        text = text.replace("MaskNo=7", "MaskNo=%d" % self.machine).replace("BufferOfs=0", "BufferOfs=%d" % self.offset)
        text = re.sub(r"DataBase=.*", "DataBase=" + self.db.connection_string(self.db_user).replace("\\", "\\\\"), text)
        if self.mailbox:
            # Every stop's alarm goes to the script's mailbox; a chip that does not match the
            # database stops automatic running.
            text = text.replace("[Program]\n", "[Program]\nEMail=True\nVertsmaskin=127.0.0.1\nSmtpPort=%d\n"
                                "ReturAdresse=zelt@example.test\nMottaker=ops@example.test\nAlarmTidsavbruddMs=5000\n"
                                "BalluffSjekk=1\n" % self.mailbox.port, 1)
        if self.args.status:
            self.status_port = free_port()
            text += "\n[Status]\nPort=%d\nNavn=Celle %d\n" % (self.status_port, self.number)
        with open(self.settings, "w", encoding="utf-8") as f:
            f.write(text)
        scale = self.args.time_scale
        with open(os.path.join(self.data, "cell-state.txt"), "w", encoding="utf-8") as f:
            f.write("machine M5266\nmode 101\n"
                    "pallet %d at mounting fixture 11 individual %d\n"
                    "pallet %d at buffer fixture 11 individual %d\n"
                    "folder \\MPF.DIR\n"
                    "file \\WKS.DIR\\PALETT.WPD\\PALETTINN.MPF = ; pallet in\\nM30\\n\n"
                    "file \\WKS.DIR\\PALETT.WPD\\PALETTUT.MPF = ; pallet out\\nM30\\n\n"
                    % (self.pallets[0], self.pallets[0], self.pallets[1], self.pallets[1]))
        # A simulated machine time of a few minutes per part that the time scale shrinks
        # to seconds; the simulators run in real time, so their times are given shrunk.
        self.cycle_ms = int(180000 / scale)
        self.transport_ms = int(40000 / scale)

    def part_period(self):
        """Real seconds from one part's start to the next's as the control runs them: the
        main program and the two pallet programs, each as long as a cycle, and the two
        transports of the change."""
        return (3 * self.cycle_ms + 2 * self.transport_ms) / 1000.0

    def add_cell_rows(self, count, serial_prefix):
        files = os.path.join(ROOT, "sim", "sap", "data", "files")
        con = self.db.connect()
        cur = con.cursor()
        q = self.db._sql
        cur.execute(q("Insert Into Maskiner (MaskNo, WorkCenter, Modus, ToolsOK, SnartFerdig, Status) "
                      "Values (?, 232501, 0, 0, 0, 2)"), (self.machine,))
        for code in (1, 2, 3, 100):
            station = self.station(code)
            cur.execute(q("Insert Into Buffer (Buffer, MaskNo, Navn, Aktiv, Status) Values (?, ?, ?, 1, 0)"),
                        (station, self.machine, "M%d: %d" % (self.machine, station)))
        for i in range(count):
            order, op, program, material, serial = CATALOGUE[i % len(CATALOGUE)]
            text = open(os.path.join(files, program), encoding="cp1252").read()
            part = (order, op, program, material, "%s%s-%d" % (serial_prefix, serial, i), text)
            self.queue.append(part)
            self.parts[part[4]] = program
        for pallet, code in zip(self.pallets, (2, 3)):
            if not self.queue:
                break
            order, op, program, material, serial, text = self.queue.pop(0)
            station = self.station(code)
            cur.execute(q("Insert Into Palett (Palett, BufferNaa, BufferTil, Status, Fikstur, Individ, MaskNo, Ordre, "
                          "Operasjon, Material, SerieNr, FilNavn, Fil, Stopp, Prioritet, Innlagt) "
                          "Values (?, ?, ?, 1, 11, ?, ?, ?, ?, ?, ?, ?, ?, 0, 1, " + self.db.now() + ")"),
                        (pallet, station, station, pallet, self.machine, order, op, material, serial, program, text))
        con.commit()
        con.close()

    # Processes ------------------------------------------------------------------------------
    def start_control(self):
        self.cncsim = subprocess.Popen(
            [self.args.build + "/sim/cnc/cncsim", "--port", str(self.cnc_port), "--state",
             os.path.join(self.data, "cell-state.txt"), "--log", os.path.join(self.data, "cncsim.log"),
             "--cycle-ms", str(self.cycle_ms), "--transport-ms", str(self.transport_ms)],
            stdout=subprocess.DEVNULL)

    def start_supervisor(self):
        self.starts += 1
        log = open(os.path.join(self.data, "zelt.log"), "a", encoding="utf-8")
        log.write("---- shift: start %d of the supervisor\n" % self.starts)
        log.flush()
        env = dict(os.environ, BRYA_ROOT=self.data)
        mode = [] if self.args.windows else ["--headless"]
        self.zelt = subprocess.Popen([self.args.build + "/src/app/zelt", self.settings] + mode + ["--automatic", "--unattended",
                                      "--time-scale", str(self.args.time_scale)],
                                     stdout=log, stderr=subprocess.STDOUT, env=env)
        log.close()

    def stop_supervisor(self):
        if self.zelt and self.zelt.poll() is None:
            self.zelt.terminate()
            try:
                self.zelt.wait(30)
            except subprocess.TimeoutExpired:
                self.zelt.kill()
                self.zelt.wait()
        self.zelt = None

    def stop(self):
        self.stop_supervisor()
        if self.cncsim and self.cncsim.poll() is None:
            self.cncsim.terminate()
            self.cncsim.wait()

    def control(self, command):
        """A control command to the simulator (the operator at the machine, or a fault)."""
        result = subprocess.run([self.args.build + "/sim/cnc/cnctool", "--machine", "127.0.0.1:%d" % self.cnc_port,
                                 "--wait", "300", "X_SIM_M", command], capture_output=True, text=True, timeout=60)
        for line in result.stdout.splitlines():
            if line.startswith("X_SIM_H: "):
                return line[len("X_SIM_H: "):]
        raise RuntimeError("cnctool %s: %s%s" % (command, result.stdout, result.stderr))

    def new_control_events(self):
        """The control's log lines written since the last call."""
        path = os.path.join(self.data, "cncsim.log")
        if not os.path.exists(path):
            return []
        with open(path, encoding="utf-8", errors="replace") as f:
            f.seek(self.log_offset)
            text = f.read()
        end = text.rfind("\n") + 1
        self.log_offset += len(text[:end].encode("utf-8"))
        return text[:end].splitlines()

    # The operator ------------------------------------------------------------------------
    def produced(self):
        return self.db.value("Select Count(*) From Produsert Where MaskNo = ?", self.machine)

    def operator_turn(self):
        """A part that comes back finished to the mounting station is taken off and the
        next one mounted. One that comes back aborted is set ready again where it stands:
        at the mounting station it is mounted again, in the buffer (where an aborted pallet
        goes when the buffer is free) the operator sets its status in the pallet dialog."""
        for code, act in ((2, "mounts it again"), (3, "sets it ready in the buffer")):
            station = self.station(code)
            aborted = self.db.rows("Select Palett, SerieNr From Palett Where BufferNaa = ? And Status = 4 And MaskNo = ?",
                                   station, self.machine)
            for pallet, serial in aborted:
                self.db.run("Update Palett Set Status = 1, Fikstur = 11, Individ = ?, Stopp = 0, BufferTil = ? "
                            "Where Palett = ?", pallet, station, pallet)
                say("cell %d: the operator finds %s aborted on pallet %d and %s" % (self.number, serial, pallet, act))
        if not self.queue:
            return
        row = self.db.rows("Select Palett From Palett Where BufferNaa = ? And Status = ? And MaskNo = ?",
                           self.station(2), FINISHED, self.machine)
        if not row:
            return
        order, op, program, material, serial, text = self.queue.pop(0)
        # The fixture and its individual as the pallet's chip has them.
        self.db.run("Update Palett Set Status = 1, Fikstur = 11, Individ = ?, Ordre = ?, Operasjon = ?, Material = ?, "
                    "SerieNr = ?, FilNavn = ?, Fil = ?, Stopp = 0, BufferTil = ? Where Palett = ?",
                    row[0][0], order, op, material, serial, program, text, self.station(2), row[0][0])
        say("cell %d: the operator mounts order %s/%s on pallet %d" % (self.number, order, op, row[0][0]))

    # The audit -----------------------------------------------------------------------------
    def audit(self, expected):
        """What is wrong at the end of the shift, one line each."""
        faults = []
        serials = [r[0] for r in self.db.rows("Select SerieNr From Produsert Where MaskNo = ?", self.machine)]
        for serial in sorted(set(serials)):
            if serials.count(serial) > 1:
                faults.append("serial %s is in Produsert %d times" % (serial, serials.count(serial)))
            if serial not in self.parts:
                faults.append("serial %s in Produsert is not a part of machine %d" % (serial, self.machine))
        if len(set(serials)) != expected:
            faults.append("%d parts in Produsert, %d expected" % (len(set(serials)), expected))
        # The control's history: one completed main program cycle per produced part.
        ends, serial = {}, None
        for line in open(os.path.join(self.data, "cncsim.log"), encoding="utf-8", errors="replace"):
            m = re.search(r" event: order data .* serial=(\S*)", line)
            if m:
                serial = m.group(1)
            if " event: cycle end program=\\MPF.DIR\\" in line:
                ends[serial] = ends.get(serial, 0) + 1
        for serial in self.parts:
            machined = ends.get(serial, 0)
            if machined > 1:
                faults.append("serial %s was machined %d times" % (serial, machined))
            if machined == 1 and serial not in serials:
                faults.append("serial %s was machined but is not in Produsert" % serial)
            if machined == 0 and serial in serials:
                faults.append("serial %s is in Produsert but was never machined to its end" % serial)
        faults += self.audit_positions()
        return faults

    def audit_positions(self):
        """Every pallet the database places at a station of this cell is there in the
        control, and the cell's rows point at its own stations only."""
        faults = []
        changer, machine, mounting, buffer = (int(x) for x in self.control("places").split("|"))
        at = {self.station(100): changer, self.station(1): machine, self.station(2): mounting, self.station(3): buffer}
        for pallet, station, owner in self.db.rows(
                "Select Palett, BufferNaa, MaskNo From Palett Where BufferNaa Between ? And ? Or MaskNo = ?",
                self.station(1), self.station(100), self.machine):
            if owner is not None and owner != self.machine:
                faults.append("pallet %d of machine %s stands at station %s of machine %d" % (pallet, owner, station, self.machine))
            elif station and station not in at:
                faults.append("pallet %d of machine %d stands at station %d of another cell" % (pallet, self.machine, station))
            elif station and at[station] != pallet:
                faults.append("the database has pallet %d at station %d, the control has %d there" % (pallet, station, at[station]))
        for station, owner in self.db.rows("Select Buffer, MaskNo From Buffer Where Buffer Between ? And ?",
                                           self.station(1), self.station(100)):
            if owner != self.machine:
                faults.append("station %d belongs to machine %s" % (station, owner))
        return faults


# ---- Fault plan -------------------------------------------------------------------------

# The moments a fault is raised at, as lines of the control's event log. A fault on a
# telegram hits the next telegram of that name after its moment.
AFTER_OUT = r" event: transport arrived pallet=\d+ from=1 to=[23]$"           # next: transport in, tool data, pallet-in program
LOADING = r" event: cycle start program=\\WKS\.DIR\\PALETT\.WPD\\PALETTINN"   # next: folder, delete, transfer, order data, main program
MACHINING = r" event: cycle start program=\\MPF\.DIR\\"                        # next: pallet-out program, transport out
RELEASING = r" event: cycle start program=\\WKS\.DIR\\PALETT\.WPD\\PALETTUT"  # next: transport out
# What the supervisor sends that moves a pallet or starts a program.
MOVING = re.compile(r" <- (R_VAR_M: .*(PALTRANS|DNCREM1, \[NUL\], 4)|C_ORDER_M: \d+, [35], )")
# What shows that the stage a fault was raised at has passed.
PASSED = {AFTER_OUT: MACHINING, LOADING: MACHINING, MACHINING: r" event: transport arrived pallet=\d+ from=1 to=",
          RELEASING: r" event: transport arrived pallet=\d+ from=1 to="}

# The telegrams and variable sets of a shift and the moment before each.
TARGETS = [("PALTRANS", AFTER_OUT), ("T_DATA_M", AFTER_OUT), ("DNCREM1:RESET", AFTER_OUT), ("C_ORDER_M", AFTER_OUT),
           ("DNCREM1:START", AFTER_OUT), ("T_DATA_M", LOADING), ("C_DELETE_M", LOADING), ("R_DATA_M", LOADING),
           ("PALDATA", LOADING), ("ORDREVAR", LOADING), ("DNCREM1:START", LOADING), ("C_ORDER_M", MACHINING),
           ("DNCREM1:RESET", MACHINING), ("PALTRANS", RELEASING)]
STAGE = {AFTER_OUT: "before the transport in", LOADING: "while the pallet is loaded", MACHINING: "while machining",
         RELEASING: "while the pallet is released"}


class Fault:
    def __init__(self, kind, what, moment, commands, recovery=(), delay=0.0, held=False):
        self.kind = kind
        # The supervisor is to hold the cell rather than stop it: True when the operator at
        # the machine raised the fault (the pallet is marked stopped for them), else the
        # warning the cell waits with.
        self.held = held
        self.what = what
        self.moment = moment
        self.commands = list(commands)
        self.recovery = list(recovery)
        self.delay = delay
        self.outcome = None
        self.stop_text = ""
        self.notes = []


# The sends the PC's side of the link refuses at once when the control announced it
# (telegram names only) and the moment before each: the next R_VAR_M after a moment is the
# transport in, the fixture codes, the reset before the pallet-out program, the transport out.
REFUSED_SENDS = [("R_VAR_M", "PALTRANS", AFTER_OUT), ("T_DATA_M", "T_DATA_M", AFTER_OUT),
                 ("C_ORDER_M", "C_ORDER_M", AFTER_OUT), ("T_DATA_M", "T_DATA_M", LOADING),
                 ("C_DELETE_M", "C_DELETE_M", LOADING), ("R_DATA_M", "R_DATA_M", LOADING),
                 ("R_VAR_M", "PALDATA", LOADING), ("R_VAR_M", "DNCREM1:RESET", MACHINING),
                 ("C_ORDER_M", "C_ORDER_M", MACHINING), ("R_VAR_M", "PALTRANS", RELEASING)]


def full_plan():
    """Every fault kind of the control simulator: the faults of the machine and the pallet
    system first, then refusals, silences and dropped answers of every telegram and
    variable set the shift sends and refused sends of each telegram."""
    plan = [
        Fault("stuck transport", "transport in", AFTER_OUT, ["stuck-transport 1"]),
        Fault("aborted cycle", "operator aborts the main program", MACHINING, ["abort"], delay=1.0, held=True),
        Fault("stuck transport", "transport out", RELEASING, ["stuck-transport 1"]),
        Fault("disconnect", "link dropped while the pallet is loaded", LOADING, ["disconnect"], delay=0.5),
        Fault("chip mismatch", "chip at the changer", AFTER_OUT, ["chip changer 99 9"]),
        Fault("machine fault", "while machining", MACHINING, ["machine-status 3"], ["machine-status 1"], delay=1.0),
        Fault("pallet system not ready", "before the transport out", RELEASING, ["system-ready 0"], ["system-ready 1"]),
        Fault("pallet system not ready", "before the transport in", AFTER_OUT, ["system-ready 0"], ["system-ready 1"],
              held="Palettsystemet er ikke driftsklart"),
        Fault("disconnect", "link dropped while machining", MACHINING, ["disconnect"], delay=1.0),
    ]
    for name, moment in TARGETS:
        where = "%s %s" % (name, STAGE[moment])
        plan += [Fault("refusal", where, moment, ["fail %s -700" % name]),
                 Fault("silence", where, moment, ["silence %s" % name]),
                 Fault("dropped answer", where, moment, ["drop %s" % name])]
    for telegram, name, moment in REFUSED_SENDS:
        plan.append(Fault("refused send", "%s (%s) %s" % (telegram, name, STAGE[moment]), moment,
                          ["refuse %s -98 1" % telegram]))
    return plan


def short_plan():
    """One fault of the main kinds for a quick run: a refusal, a silence, a stuck
    transport, an aborted cycle."""
    return [Fault("refusal", "PALTRANS before the transport in", AFTER_OUT, ["fail PALTRANS -700"]),
            Fault("silence", "T_DATA_M while the pallet is loaded", LOADING, ["silence T_DATA_M"]),
            Fault("aborted cycle", "operator aborts the main program", MACHINING, ["abort"], delay=1.0, held=True),
            Fault("stuck transport", "transport out", RELEASING, ["stuck-transport 1"])]


class FaultPlayer:
    """Raises the faults of the plan one at a time on a cell, watches how the supervisor
    takes each and plays the operator who clears it and starts automatic running again.
    At each moment of a part's way the first fault of the plan waiting for that moment is
    raised, so that a part meets faults at several of its steps."""

    WAITING, RAISED, STOPPED = range(3)

    def __init__(self, cell, plan, limit):
        self.cell = cell
        self.plan = plan
        self.limit = limit
        self.raised = []
        self.fault = None
        self.state = self.WAITING
        self.since = time.monotonic()
        self.stops_before = []
        self.after_stop = []
        self.armed_at = None
        self.repeats = 0
        self.failed = None

    def pending(self):
        return [fault for fault in self.plan if fault not in self.raised]

    def done(self):
        return not self.pending() and self.state == self.WAITING

    def choose(self, events):
        for line in events:
            for fault in self.pending():
                if re.search(fault.moment, line):
                    return fault
        return None

    def stop_rows(self):
        # Each start of a time-scaled supervisor begins its clock at the real time again, so
        # the stamps do not order the rows across starts: the new ones are told by content.
        return sorted(self.cell.db.rows("Select Dato, Melding From DriftsMelding Where MaskNo = ? And Feil = 1",
                                        self.cell.machine))

    def new_stops(self):
        rows = list(self.stop_rows())
        for row in self.stops_before:
            rows.remove(row)
        return rows

    def turn(self, events):
        now = time.monotonic()
        if self.state == self.WAITING:
            if self.fault is None and self.after_effect():
                return
            if self.fault is None:
                self.fault = self.choose(events)
                if self.fault is None:
                    return
                self.armed_at = now + self.fault.delay
            fault = self.fault
            if now >= self.armed_at:
                self.raised.append(fault)
                self.repeats = 0
                self.stops_before = self.stop_rows()
                for command in fault.commands:
                    answer = self.cell.control(command)
                    if answer != "ok":
                        fault.notes.append("%s: %s" % (command, answer))
                say("fault %d of %d: %s, %s (%s)" % (len(self.raised), len(self.plan), fault.kind, fault.what,
                                                     "; ".join(fault.commands)))
                self.state, self.since, self.armed_at = self.RAISED, now, None
            return
        fault = self.fault
        if self.state == self.RAISED:
            stops = self.new_stops()
            manual = self.cell.db.value("Select Modus From Maskiner Where MaskNo = ?", self.cell.machine) == 0
            if stops or manual:
                fault.stop_text = str(stops[0][1]) if stops else ""
                self.state, self.since, self.after_stop = self.STOPPED, now, []
                # What the control logged before the stop was seen led up to it (a refused
                # transport and the stop can fall between reading the log and the database):
                # only what it logs from here on counts as sent after the stop.
                self.cell.new_control_events()
                say("  the cell stopped: %s" % (fault.stop_text or "manual mode"))
                return
            if self.cell.zelt.poll() is not None:
                fault.outcome = "supervisor ended (exit %s)" % self.cell.zelt.returncode
                self.recover(fault)
                return
            if any(re.search(PASSED[fault.moment], line) for line in events):
                self.cell.control("clear")
                for command in fault.recovery:
                    self.cell.control(command)
                self.stops_before = self.stop_rows()
                fault.outcome = fault.outcome or "went on without a stop"
                say("  the shift went on" + ("" if fault.outcome == "held for the operator" else " without a stop"))
                self.next()
                return
            if fault.held is True and now - self.since > self.limit / 4:
                stopped = self.cell.db.value("Select Stopp From Palett Where BufferNaa = ?", self.cell.station(1))
                fault.outcome = "held for the operator" if stopped == 1 else "held, but the pallet is not marked stopped"
                say("  %s; the operator starts automatic running again" % fault.outcome)
                self.recover(fault)
                return
            if fault.held and now - self.since > self.limit / 4:
                # The cell waits, saying why in its warnings; once the operator has mended
                # the cause it goes on by itself.
                shown = self.cell.db.rows("Select Melding From AktiveMeldinger Where MaskNo = ? And Melding = ?",
                                          self.cell.machine, fault.held)
                fault.outcome = "held for the operator" if shown else "held, but without the warning"
                fault.notes.append("waited with the warning \"%s\"%s" % (fault.held, "" if shown else " missing"))
                say("  %s; the operator mends the cause" % fault.outcome)
                self.cell.control("clear")
                for command in fault.recovery:
                    self.cell.control(command)
                fault.held = None
                self.since = now
                return
            if now - self.since > self.limit:
                fault.outcome = (fault.outcome + ", but did not go on once mended" if fault.outcome
                                 else "neither stopped nor went on within %d s" % self.limit)
                say("  " + fault.outcome + "; the operator restarts the supervisor")
                self.recover(fault)
            return
        if self.state == self.STOPPED:
            # The mode is stored a moment before the stop message.
            stops = self.new_stops()
            if stops and not fault.stop_text:
                fault.stop_text = str(stops[0][1])
                say("  the stop message: %s" % fault.stop_text)
            # A stopped cell moves nothing: no transport, program or cycle start is sent.
            self.after_stop += [line for line in events if MOVING.search(line)]
            # The stop's alarm and the question for its cause come right after the mode change.
            missing = self.check_stop(fault)
            if self.after_stop:
                missing.append("sent after the stop: " + " / ".join(self.after_stop))
            if not missing or now - self.since > 10:
                fault.outcome = "stopped" if not missing else "stopped, but " + ", ".join(missing)
                self.recover(fault)

    def check_stop(self, fault):
        """What a safe stop lacks: manual mode, the alarm, the question for its cause."""
        missing = []
        if self.cell.db.value("Select Modus From Maskiner Where MaskNo = ?", self.cell.machine) != 0:
            missing.append("not in manual mode")
        if not fault.stop_text:
            missing.append("no stop message")
        if "M%d: %s" % (self.cell.machine, fault.stop_text) not in self.cell.mailbox.subjects:
            missing.append("no alarm")
        log = open(os.path.join(self.cell.data, "zelt.log"), encoding="utf-8", errors="replace").read()
        if not re.search("Registrering av årsak til avbrutt automatisk kjøring.*" + re.escape(fault.stop_text), log):
            missing.append("no question for the cause")
        return missing

    def after_effect(self):
        """A stop no fault of its own caused: the last fault's after-effect. The operator
        starts automatic running again, up to a few times in a row."""
        stops = self.new_stops()
        if not stops or not self.raised:
            return False
        fault = self.raised[-1]
        fault.notes.append("afterwards, with the fault cleared: stopped again: %s" % stops[0][1])
        say("  afterwards the cell stopped again: %s" % stops[0][1])
        self.repeats += 1
        if self.repeats > 3:
            self.failed = "the cell stops again after every start"
            return True
        self.recover(fault)
        return True

    def recover(self, fault):
        """The operator clears the fault at the machine and starts automatic running again."""
        self.cell.stop_supervisor()
        self.cell.control("clear")
        for command in fault.recovery:
            self.cell.control(command)
        self.stops_before = self.stop_rows()
        self.cell.start_supervisor()
        self.next()

    def next(self):
        self.state, self.since, self.fault = self.WAITING, time.monotonic(), None

    def report(self):
        lines = []
        for fault in self.raised + self.pending():
            lines.append("%-24s %-52s %s%s" % (fault.kind, fault.what, fault.outcome or "not raised",
                                               (": " + fault.stop_text) if fault.stop_text else ""))
            for note in fault.notes:
                lines.append("%24s %s" % ("", note))
        return lines


# ---- The shift ----------------------------------------------------------------------------

def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default=os.environ.get("ZELT_BUILD_DIR", os.path.join(ROOT, "build")))
    parser.add_argument("--parts", type=int, default=3, help="parts per cell")
    parser.add_argument("--time-scale", type=float, default=20)
    parser.add_argument("--dir", help="data folder (default a new folder in /tmp)")
    parser.add_argument("--limit", type=float, default=600, help="real seconds before the shift gives up")
    parser.add_argument("--cells", type=int, choices=range(1, MAX_CELLS + 1), default=1, metavar="1-%d" % MAX_CELLS)
    parser.add_argument("--windows", action="store_true",
                        help="run the supervisors with their windows instead of --headless")
    parser.add_argument("--engine", choices=("sqlite", "postgresql"), default="sqlite")
    parser.add_argument("--pg-port", type=int, default=int(os.environ.get("ZELT_TEST_PG_PORT") or 0),
                        help="a PostgreSQL server on loopback (default $ZELT_TEST_PG_PORT, else a throwaway one)")
    parser.add_argument("--faults", choices=("none", "short", "full"), default="none")
    parser.add_argument("--fault-limit", type=float, default=120,
                        help="real seconds a fault may take to stop the cell or pass")
    parser.add_argument("--db-outage", type=float, default=0,
                        help="real seconds the PostgreSQL server is stopped while cell 1 machines its first part "
                             "(a throwaway server of the script's own)")
    parser.add_argument("--status", action="store_true", help="run every supervisor's status service and follow it")
    parser.add_argument("--status-load", type=float, default=0,
                        help="requests per second to cell 1's /api/cell while the shift runs (implies --status)")
    parser.add_argument("--status-hostile", action="store_true",
                        help="hostile clients at cell 1's status service while the shift runs (implies --status)")
    parser.add_argument("--plant", action="store_true", help="serve and check the plant view (several cells)")
    parser.add_argument("--stagger", action="store_true",
                        help="start the supervisors spread over one part's time, so that the cells change pallets at "
                             "different moments as a plant's do, not all at once")
    parser.add_argument("--plant-load", type=float, default=0,
                        help="serve the plant view and ask /api/plant this many times a second while the shift runs")
    parser.add_argument("--db-figures", action="store_true",
                        help="measure what each cell and the plant view cost the database (a throwaway PostgreSQL "
                             "server of the script's own)")
    parser.add_argument("--idle-seconds", type=float, default=30,
                        help="with --db-figures: real seconds measured after the shift, every cell waiting for work")
    parser.add_argument("--figures", help="with --db-figures: a file the run's figures are added to, one JSON line")
    args = parser.parse_args()
    if args.db_figures and args.parts < 3:
        parser.error("--db-figures measures between a cell's first part and its last: give --parts 3 or more")
    if args.status_load or args.status_hostile or args.plant:
        args.status = True
    args.plant_view = args.plant or args.plant_load > 0
    if args.cells > 1 or args.db_outage or args.db_figures:
        args.engine = "postgresql"
    data = args.dir or tempfile.mkdtemp(prefix="zelt-shift.")
    os.makedirs(data, exist_ok=True)

    server = None
    cells = []
    sapsim = None
    mailbox = None
    plant = None
    db = None
    try:
        if args.engine == "postgresql":
            if not args.pg_port or args.db_outage or args.db_figures:
                server = PostgresServer(DbFigures.SERVER_SETTINGS if args.db_figures else ())
                args.pg_port = server.port
            name = "zelt_shift_%d" % os.getpid()
            create_pg_database(args.pg_port, name)
            db = Database("postgresql", pg_port=args.pg_port, pg_name=name)
            if args.db_figures:
                DbFigures.prepare(db, [machine for machine, _, _ in cell_layout(args.cells)])
        else:
            db = Database("sqlite", sqlite_path=os.path.join(data, "zelt.db"))
        if args.faults != "none":
            mailbox = AlarmMailbox()
        sap_port = free_port()
        for number, (machine, offset, first_pallet) in enumerate(cell_layout(args.cells), 1):
            folder = data if args.cells == 1 else os.path.join(data, "cell%d" % number)
            os.makedirs(folder, exist_ok=True)
            cells.append(Cell(args, number, machine, offset, first_pallet, folder, db, sap_port, mailbox))
        for cell in cells:
            cell.write_settings()
        subprocess.run([args.build + "/src/app/zelt", cells[0].settings, "--create-database"], check=True,
                       stdout=subprocess.DEVNULL, env=dict(os.environ, BRYA_ROOT=cells[0].data))
        for cell in cells:
            cell.add_cell_rows(args.parts, "" if cell.number == 1 else "M%d-" % cell.machine)
        bystander = Bystander(db) if args.cells == 2 else None

        os.makedirs(os.path.join(data, "sapsim"), exist_ok=True)
        sapsim = subprocess.Popen([args.build + "/sim/sap/sapsim", "--port", str(sap_port), "--data",
                                   os.path.join(ROOT, "sim", "sap", "data"), "--record", os.path.join(data, "sapsim")],
                                  stdout=open(os.path.join(data, "sapsim.log"), "w"), stderr=subprocess.STDOUT)
        for cell in cells:
            cell.start_control()
        # The plant view runs on the cells' time scale and starts before them, so that its
        # clock is never behind theirs: a part a cell has ended is never in its future.
        if args.plant_view:
            plant = PlantView(args, data, cells[0], DbFigures.PLANT_ROLE if args.db_figures else None)
        time.sleep(1)
        for cell in cells:
            if args.stagger and cell is not cells[0]:
                time.sleep(cell.part_period() / len(cells))
            cell.start_supervisor()
            say("cell %d: machine %d on stations %d-%d in %s; zelt runs %g times faster, cncsim machines a part in %d ms"
                % (cell.number, cell.machine, cell.station(1), cell.station(100), cell.data, args.time_scale, cell.cycle_ms))

        player = None
        if args.faults != "none":
            plan = full_plan() if args.faults == "full" else short_plan()
            player = FaultPlayer(cells[0], plan, args.fault_limit)
        outage = Outage(server, cells[0], args.db_outage) if args.db_outage else None
        watchers = [StatusWatcher(cell, args.status_hostile and cell is cells[0]) for cell in cells] if args.status else []
        if args.status_load:
            load = StatusLoad(cells[0].status_port, args.status_load)
            load.start()
        if args.status_hostile:
            hostile = HostileClients(cells[0].status_port)
            hostile.start()
        plant_load = None
        if args.plant_load:
            plant_load = StatusLoad(plant.port, args.plant_load, "/api/plant")
            plant_load.start()
        figures = DbFigures(args, server, db, cells, plant, plant_load, sapsim) if args.db_figures else None
        ok = run_shift(args, cells, player, outage, watchers, figures)
        if figures and ok:
            figures.measure_idle()
        if plant_load:
            plant_load.running = False
            plant_load.join()
            say("plant view load at %g requests/s: %s" % (args.plant_load, plant_load.report()))
        if args.status_load:
            load.running = False
            load.join()
            say("status load at %g requests/s: %s" % (args.status_load, load.report()))
        if args.status_hostile:
            hostile.running = False
            hostile.join()
            say("hostile clients: %s" % hostile.report())
        extra = [f for watcher in watchers for f in watcher.audit()]
        if args.plant_view:
            extra += plant.audit(cells, args.parts)
        for cell in cells:
            interval = machining_interval(db, cell.machine)
            if interval is not None:
                say("cell %d: %.1f s (supervisor clock) from one machining start to the next" % (cell.number, interval))
            memory = process_memory(cell.zelt.pid)
            if memory:
                say("cell %d: supervisor memory: peak %s, at the end %s" % (cell.number, memory["VmHWM"], memory["VmRSS"]))
            cell.stop_supervisor()
        for fault in extra:
            say("AUDIT: " + fault)
        passed = audit(args, data, db, cells, player, bystander, outage) and ok and not extra
        if figures:
            figures.report(passed)
        return passed
    finally:
        if db:
            db.close()
        if plant:
            plant.stop()
        for cell in cells:
            cell.stop()
        if sapsim:
            sapsim.terminate()
            sapsim.wait()
        if mailbox:
            mailbox.stop()
        if server:
            server.stop()


def run_shift(args, cells, player, outage=None, watchers=(), figures=None):
    started = time.monotonic()
    seen = {cell.number: 0 for cell in cells}
    while True:
        for cell in cells:
            events = cell.new_control_events()
            if outage and outage.cell is cell and outage.turn(events):
                if cell.zelt.poll() is not None:
                    say("cell %d: the supervisor ended during the outage (exit %s)" % (cell.number, cell.zelt.returncode))
                    return False
                continue
            produced = cell.produced()
            if produced != seen[cell.number]:
                say("cell %d: %d of %d parts machined" % (cell.number, produced, args.parts))
                seen[cell.number] = produced
            if player and player.cell is cell:
                player.turn(events)
                if player.failed:
                    say(player.failed)
                    return False
            elif cell.zelt.poll() is not None:
                say("cell %d: the supervisor ended (exit %s)" % (cell.number, cell.zelt.returncode))
                return False
            cell.operator_turn()
        for watcher in watchers:
            watcher.turn()
        if figures:
            figures.turn(seen)
        if all(seen[cell.number] >= args.parts for cell in cells):
            if player and not player.done():
                say("every part is machined with %d faults of the plan not raised" % len(player.pending()))
            return True
        if time.monotonic() - started > args.limit:
            say("gave up after %d s with %s parts machined" % (args.limit, ", ".join(str(seen[c.number]) for c in cells)))
            return False
        time.sleep(0.25)


def get_json(port, path, timeout=5):
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=timeout)
    try:
        connection.request("GET", path)
        response = connection.getresponse()
        return response.status, response.read()
    finally:
        connection.close()


class StatusWatcher:
    """Follows a cell through its status service: every pallet's stations and pallet states
    (1 ready, 2 machining, 3 finished) in the order /api/cell showed them."""

    PALLET_READY, PALLET_MACHINING, PALLET_FINISHED = 1, 2, 3

    def __init__(self, cell, refusals_expected=False):
        self.cell = cell
        self.ways = {}
        self.answers = 0
        self.failures = []
        # With hostile clients holding every connection the service allows, a refusal
        # (503) is the limit at work.
        self.refusals_expected = refusals_expected
        self.refused = 0

    def turn(self):
        try:
            status, body = get_json(self.cell.status_port, "/api/cell", timeout=2)
        except OSError as error:
            # The service starts with the supervisor; before its first answer it may not listen yet.
            if self.answers:
                self.failures.append(str(error))
            return
        if status == 503 and self.refusals_expected:
            self.refused += 1
            return
        if status != 200:
            self.failures.append("status %d: %s" % (status, body[:200]))
            return
        self.answers += 1
        for station in json.loads(body)["stations"]:
            if station["pallet"]:
                way = self.ways.setdefault(station["pallet"], [])
                step = (station["tag"], station["palletStatus"])
                if not way or way[-1] != step:
                    way.append(step)

    def complete_way(self, way):
        """Ready at the mounting station or buffer, then in the spindle machining, then finished."""
        wanted = [lambda t, s: t in (2, 3) and s == self.PALLET_READY,
                  lambda t, s: t == 1 and s == self.PALLET_MACHINING,
                  lambda t, s: s == self.PALLET_FINISHED]
        for tag, state in way:
            if wanted and wanted[0](tag, state):
                wanted.pop(0)
        return not wanted

    def audit(self):
        say("cell %d: /api/cell answered %d times, refused %d times; pallet ways %s" % (
            self.cell.number, self.answers, self.refused,
            "; ".join("P%d %s" % (p, " ".join("%d:%d" % step for step in way)) for p, way in sorted(self.ways.items()))))
        faults = ["/api/cell failed %d times, first: %s" % (len(self.failures), self.failures[0])] if self.failures else []
        if not any(self.complete_way(way) for way in self.ways.values()):
            faults.append("no pallet was seen ready, machining in the spindle and finished through /api/cell")
        return faults


class StatusLoad(threading.Thread):
    """Asks a status service's path (/api/cell) at a steady rate over one kept connection
    and times every answer. An answer slower than the period delays the next request, so
    a service that cannot keep the rate shows as fewer answers, not as a growing queue."""

    def __init__(self, port, rate, path="/api/cell"):
        super().__init__(daemon=True)
        self.port = port
        self.rate = rate
        self.path = path
        self.latencies = []
        self.errors = 0
        self.running = True

    def restart(self):
        """Counts afresh from now: a measuring window's figures."""
        self.latencies = []
        self.errors = 0

    def run(self):
        connection = None
        period = 1.0 / self.rate
        due = time.monotonic()
        while self.running:
            due += period
            try:
                if connection is None:
                    connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=5)
                started = time.perf_counter()
                connection.request("GET", self.path)
                response = connection.getresponse()
                response.read()
                if response.status == 200:
                    self.latencies.append(time.perf_counter() - started)
                else:
                    self.errors += 1
            except (OSError, http.client.HTTPException):
                # The service starts with the supervisor: refusals before its first
                # answer are no errors of the service.
                if self.latencies:
                    self.errors += 1
                connection = None
            pause = due - time.monotonic()
            if pause > 0:
                time.sleep(pause)

    def figures(self):
        """Answers, errors and the answers' median and 99th percentile in ms (None without answers)."""
        values = sorted(self.latencies)
        if not values:
            return len(values), self.errors, None, None
        return (len(values), self.errors, percentile(values, 0.5) * 1000, percentile(values, 0.99) * 1000)

    def report(self):
        answers, errors, median, p99 = self.figures()
        if not answers:
            return "no answers"
        return "%d answers, %d errors, median %.2f ms, 99th percentile %.2f ms" % (answers, errors, median, p99)


def percentile(values, share):
    """The value below which the given share of the sorted values lies."""
    return values[min(len(values) - 1, int(len(values) * share))]


class HostileClients(threading.Thread):
    """Rounds of hostile clients at a status service while the shift runs: a 1 MB header,
    malformed and traversing requests and unknown methods, then 300 connections at once held
    open for 3 s beside clients that send a byte a second, then a pause of 2 s. Counts the
    answers by status; the supervisor must stay up and keep its shift's pace."""

    REQUESTS = [b"GET\r\n\r\n", b"BREW /api/cell HTTP/1.1\r\nHost: x\r\n\r\n",
                b"GET /static/%2e%2e/%2e%2e/etc/passwd HTTP/1.1\r\nHost: x\r\n\r\n",
                b"GET /../etc/passwd HTTP/1.1\r\nHost: x\r\n\r\n", b"\x16\x03\x01\x02\x00\r\n\r\n",
                b"GET /api/cell HTTP/1.1\r\nHost: x\r\nX-Big: " + b"a" * (1024 * 1024) + b"\r\n\r\n"]

    def __init__(self, port):
        super().__init__(daemon=True)
        self.port = port
        self.running = True
        self.rounds = 0
        self.answers = {}
        self.unanswered = 0

    def connect(self):
        return socket.create_connection(("127.0.0.1", self.port), timeout=5)

    def count(self, sock):
        try:
            head = sock.recv(64)
        except OSError:
            head = b""
        match = re.match(rb"HTTP/1\.[01] (\d+)", head)
        if match:
            self.answers[int(match.group(1))] = self.answers.get(int(match.group(1)), 0) + 1
        else:
            self.unanswered += 1

    def one_round(self):
        for request in self.REQUESTS:
            with self.connect() as sock:
                try:
                    sock.sendall(request)
                except OSError:
                    pass
                self.count(sock)
        crowd = []
        try:
            for _ in range(300):
                crowd.append(self.connect())
        except OSError:
            pass
        crawlers = [self.connect() for _ in range(5)]
        for second in range(3):
            for crawler in crawlers:
                try:
                    crawler.send(b"GET /api/cell HTTP/1.1\r\n"[second:second + 1])
                except OSError:
                    pass
            time.sleep(1)
        for sock in crowd + crawlers:
            sock.close()
        # A pause between the rounds, in which the shift's own watcher gets through.
        time.sleep(2)

    def run(self):
        while self.running:
            try:
                self.one_round()
            except OSError as error:
                say("hostile clients: %s" % error)
                time.sleep(1)
            self.rounds += 1

    def report(self):
        return "%d rounds, answers by status %s, %d closed without an answer" % (
            self.rounds, dict(sorted(self.answers.items())), self.unanswered)


def process_memory(pid):
    """The resident memory lines of a running process (VmHWM: its peak, VmRSS: now)."""
    try:
        with open("/proc/%d/status" % pid, encoding="utf-8") as f:
            return {k: v.strip() for k, v in (line.split(":", 1) for line in f) if k in ("VmHWM", "VmRSS")}
    except OSError:
        return {}


def machining_interval(db, machine):
    """Mean supervisor-clock seconds from one machining start to the next: the shift's pace."""
    starts = [row[0] for row in db.rows("Select MaskineringStart From Produsert Where MaskNo = ? "
                                        "Order By MaskineringStart", machine)]
    times = [datetime.datetime.fromisoformat(s[:19]) if isinstance(s, str) else s for s in starts]
    gaps = [(b - a).total_seconds() for a, b in zip(times, times[1:])]
    return sum(gaps) / len(gaps) if gaps else None


class PlantView:
    """`zelt --plant-status` over the shared database of the cells, on a port of its own."""

    def __init__(self, args, data, cell, db_user=None):
        self.port = free_port()
        self.settings = os.path.join(data, "Plant.ini")
        text = open(cell.settings, encoding="utf-8").read()
        text = re.sub(r"\[Status\][^\[]*", "", text) + "\n[Status]\nPort=%d\n" % self.port
        if db_user:
            text = re.sub(r"DataBase=.*", lambda _: "DataBase=" + cell.db.connection_string(db_user), text)
        with open(self.settings, "w", encoding="utf-8") as f:
            f.write(text)
        self.process = subprocess.Popen([args.build + "/src/app/zelt", self.settings, "--plant-status",
                                         "--time-scale", str(args.time_scale)],
                                        stdout=open(os.path.join(data, "plant.log"), "w"), stderr=subprocess.STDOUT,
                                        env=dict(os.environ, BRYA_ROOT=data))

    def audit(self, cells, parts):
        faults = []
        try:
            status, body = get_json(self.port, "/api/plant")
            page_status, page = get_json(self.port, "/plant")
        except OSError as error:
            return ["the plant view did not answer: %s" % error]
        if status != 200 or page_status != 200 or b"plant.js" not in page:
            return ["the plant view answered %d and %d" % (status, page_status)]
        tiles = {tile["machine"]: tile for tile in json.loads(body)["machines"]}
        say("plant view: machines %s, parts today %s" % (sorted(tiles), {m: t["today"]["parts"] for m, t in tiles.items()}))
        for cell in cells:
            tile = tiles.get(cell.machine)
            if tile is None:
                faults.append("the plant view has no tile of machine %d" % cell.machine)
                continue
            if self.day_turned(cell, tile["today"]):
                say("plant view: machine %d's production day began at %s, after its first part; its parts today are "
                    "not compared" % (cell.machine, tile["today"]["from"]))
            elif tile["today"]["parts"] < parts:
                faults.append("the plant view counts %d parts of machine %d today, %d expected"
                              % (tile["today"]["parts"], cell.machine, parts))
            if len(tile["stations"]) != 4 or not tile["modeText"] or tile["link"] is not None:
                faults.append("the plant tile of machine %d is not the cell from the database: %s" % (cell.machine, tile))
        return faults

    @staticmethod
    def day_turned(cell, today):
        """True when the production day the view counts began after the cell's first part
        ended: a time-scaled shift of some supervisor-clock hours can pass the first
        shift's start, and the parts before it belong to the day before."""
        first_end = cell.db.value("Select Min(MaskineringSlutt) From Produsert Where MaskNo = ?", cell.machine)
        if first_end is None or not today.get("from"):
            return False
        return str(first_end)[:19].replace(" ", "T") < today["from"][:19]

    def stop(self):
        self.process.terminate()
        self.process.wait()


def cpu_seconds(pid, reaped=False):
    """Processor seconds a process has used (with reaped: with its ended children's); 0 for
    one that has gone."""
    try:
        with open("/proc/%d/stat" % pid, encoding="utf-8") as f:
            fields = f.read().rsplit(")", 1)[1].split()
    except (OSError, IndexError):
        return 0.0
    # Counted from the field after the name: utime and stime are the 12th and 13th, the
    # reaped children's the 14th and 15th.
    ticks = int(fields[11]) + int(fields[12]) + (int(fields[13]) + int(fields[14]) if reaped else 0)
    return ticks / os.sysconf("SC_CLK_TCK")


def proportional_memory_kb(pid):
    """A process's share of the memory it maps (Pss: shared pages split among their users)."""
    try:
        with open("/proc/%d/smaps_rollup" % pid, encoding="utf-8") as f:
            return sum(int(line.split()[1]) for line in f if line.startswith("Pss:"))
    except (OSError, ValueError):
        return 0


def child_processes(parent):
    pids = []
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % name, encoding="utf-8") as f:
                if int(f.read().rsplit(")", 1)[1].split()[1]) == parent:
                    pids.append(int(name))
        except (OSError, IndexError, ValueError):
            continue  # a process that ended while the folder was read
    return pids


def machine_ticks():
    """The busy and the total processor ticks of the machine so far, every core added."""
    with open("/proc/stat", encoding="utf-8") as f:
        values = [int(v) for v in f.readline().split()[1:9]]
    idle = values[3] + values[4]
    return sum(values) - idle, sum(values)


class DbFigures:
    """What the cells and the plant view cost the cell database, from PostgreSQL's own
    counters. Every supervisor logs in under a role of its own and the plant view under
    another (this script stays postgres), so pg_stat_statements counts each one's statements
    (transaction statements included) and pg_stat_activity each one's sessions apart.
    Measured in two windows of real time: busy, from the moment every cell has machined its
    first part until the first cell has machined its last, every cell changing pallets and
    machining throughout; and idle, after the shift, every cell waiting for a part to be
    mounted. Beside them the processor time of the server, the supervisors, the controls, the
    plant view and the machine as a whole, so that a run the machine could not carry shows."""

    SERVER_SETTINGS = ("shared_preload_libraries=pg_stat_statements", "pg_stat_statements.max=10000",
                       "max_connections=400")
    PLANT_ROLE = "zelt_plant"
    SESSION_SAMPLE_S = 2.0
    # Real seconds the cells get to bring their last pallets out before the idle window.
    SETTLE_S = 10.0
    TOP_STATEMENTS = 10

    @staticmethod
    def role(machine):
        return "zelt_m%d" % machine

    @classmethod
    def prepare(cls, db, machines):
        """The counting extension, and a login role per supervisor and for the plant view:
        superusers, so that every role reaches the tables the first cell's role creates."""
        db.run("Create Extension pg_stat_statements")
        for role in [cls.role(machine) for machine in machines] + [cls.PLANT_ROLE]:
            db.run("Create Role %s Login Superuser" % role)

    def __init__(self, args, server, db, cells, plant, load, sapsim):
        self.args = args
        self.server = server
        self.sapsim = sapsim
        self.db = db
        self.cells = cells
        self.plant = plant
        self.load = load
        self.busy = []
        self.idle = []
        self.plant_answers = None
        self.session_samples = []
        self.next_sample = 0.0

    # Measuring ------------------------------------------------------------------------------
    def turn(self, produced):
        """The shift's loop hands over each cell's parts machined so far."""
        if not self.busy:
            if all(produced[cell.number] >= 1 for cell in self.cells):
                self.busy.append(self.snapshot())
                if self.load:
                    self.load.restart()
                say("figures: the busy window opens, every cell has machined a part")
            return
        if len(self.busy) == 2:
            return
        self.sample_sessions()
        if any(produced[cell.number] >= self.args.parts for cell in self.cells):
            self.busy.append(self.snapshot())
            if self.load:
                self.plant_answers = self.load.figures()
            say("figures: the busy window closes after %.0f s, a cell has machined its last part"
                % (self.busy[1]["time"] - self.busy[0]["time"]))

    def measure_idle(self):
        time.sleep(self.SETTLE_S)
        self.idle.append(self.snapshot())
        say("figures: the idle window opens for %g s" % self.args.idle_seconds)
        time.sleep(self.args.idle_seconds)
        self.idle.append(self.snapshot())

    def sample_sessions(self):
        if time.monotonic() < self.next_sample:
            return
        self.next_sample = time.monotonic() + self.SESSION_SAMPLE_S
        self.session_samples.append(dict(self.db.rows(
            "Select usename, Count(*) From pg_stat_activity Where datname = current_database() Group By usename")))

    def snapshot(self):
        statements = {(role, queryid): (calls, rows, text) for role, queryid, calls, rows, text in self.db.rows(
            "Select r.rolname, s.queryid, s.calls, s.rows, s.query From pg_stat_statements s "
            "Join pg_roles r On r.oid = s.userid Join pg_database d On d.oid = s.dbid "
            "Where d.datname = current_database()")}
        backends = {pid: (role, cpu_seconds(pid), proportional_memory_kb(pid)) for role, pid in self.db.rows(
            "Select usename, pid From pg_stat_activity Where datname = current_database()")}
        postmaster = self.server.postmaster()
        processes = {"server": cpu_seconds(postmaster, reaped=True)
                     + sum(cpu_seconds(pid) for pid in child_processes(postmaster)),
                     "plant": cpu_seconds(self.plant.process.pid) if self.plant else 0.0,
                     "sapsim": cpu_seconds(self.sapsim.pid),
                     "script": sum(os.times()[:2])}
        for cell in self.cells:
            processes["zelt %d" % cell.machine] = cpu_seconds(cell.zelt.pid)
            processes["cncsim %d" % cell.machine] = cpu_seconds(cell.cncsim.pid)
        return {"time": time.monotonic(), "statements": statements, "backends": backends, "processes": processes,
                "machine": machine_ticks(), "parts": {cell.machine: cell.produced() for cell in self.cells}}

    # Figures --------------------------------------------------------------------------------
    def window(self, start, end):
        """What happened between two snapshots, per role and per process."""
        seconds = end["time"] - start["time"]
        roles = {cell.db_user for cell in self.cells}
        calls, rows, by_query = {}, {}, {}
        for (role, queryid), (count, returned, text) in end["statements"].items():
            count_before, returned_before, _ = start["statements"].get((role, queryid), (0, 0, text))
            calls[role] = calls.get(role, 0) + count - count_before
            rows[role] = rows.get(role, 0) + returned - returned_before
            if role in roles:
                entry = by_query.setdefault(queryid, [0, text])
                entry[0] += count - count_before
        backend_cpu, backend_memory = {}, {}
        for pid, (role, cpu, memory) in end["backends"].items():
            backend_memory[role] = backend_memory.get(role, 0) + memory
            before = start["backends"].get(pid)
            used = cpu - (before[1] if before and before[0] == role else 0.0)
            backend_cpu[role] = backend_cpu.get(role, 0.0) + used
        busy = end["machine"][0] - start["machine"][0]
        total = end["machine"][1] - start["machine"][1]
        cpu = {name: (end["processes"][name] - start["processes"][name]) / seconds * 100 for name in end["processes"]}
        # In percent of one core, as every other processor figure here.
        machine = busy / total * 100 * os.cpu_count() if total else 0.0
        return {"seconds": seconds, "calls": calls, "rows": rows, "by_query": by_query,
                "backend_cpu": {role: used / seconds * 100 for role, used in backend_cpu.items()},
                "backend_memory_kb": backend_memory,
                "cpu": cpu, "machine_busy": machine, "others": machine - sum(cpu.values()),
                "parts": {machine: end["parts"][machine] - start["parts"][machine] for machine in end["parts"]}}

    def sessions(self, role):
        """The most sessions a role held at once in the busy window, and the median of the samples."""
        counts = sorted(sample.get(role, 0) for sample in self.session_samples) or [0]
        return max(counts), percentile(counts, 0.5)

    def cell_figures(self, cell, busy, idle):
        minutes = busy["seconds"] / 60
        calls = busy["calls"].get(cell.db_user, 0)
        parts = busy["parts"][cell.machine]
        idle_rate = idle["calls"].get(cell.db_user, 0) / (idle["seconds"] / 60) if idle else None
        slack = sorted(change - physical for _, change, physical in change_times(cell))
        most, typical = self.sessions(cell.db_user)
        return {"machine": cell.machine,
                "statements_per_min": calls / minutes,
                "rows_per_min": busy["rows"].get(cell.db_user, 0) / minutes,
                "idle_statements_per_min": idle_rate,
                "parts": parts,
                "statements_per_part": calls / parts if parts else None,
                # What a part adds to the statements of a cell that only waits.
                "part_statements_beyond_idle": (calls - idle_rate * minutes) / parts if parts and idle else None,
                "sessions": typical, "sessions_most": most,
                "backend_cpu_pct": busy["backend_cpu"].get(cell.db_user, 0.0),
                "backend_memory_kb": busy["backend_memory_kb"].get(cell.db_user, 0),
                "zelt_cpu_pct": busy["cpu"]["zelt %d" % cell.machine],
                "cncsim_cpu_pct": busy["cpu"]["cncsim %d" % cell.machine],
                "changes": len(slack),
                "slack_p50_s": percentile(slack, 0.5) if slack else None,
                "slack_max_s": slack[-1] if slack else None}

    def plant_figures(self, busy):
        if not self.plant:
            return None
        figures = {"cpu_pct": busy["cpu"]["plant"], "backend_cpu_pct": busy["backend_cpu"].get(self.PLANT_ROLE, 0.0),
                   "sessions_most": self.sessions(self.PLANT_ROLE)[0],
                   "statements_per_min": busy["calls"].get(self.PLANT_ROLE, 0) / (busy["seconds"] / 60)}
        if self.plant_answers:
            answers, errors, median, p99 = self.plant_answers
            figures.update({"rate_asked": self.args.plant_load, "answers_per_s": answers / busy["seconds"],
                            "errors": errors, "p50_ms": median, "p99_ms": p99,
                            "statements_per_request": busy["calls"].get(self.PLANT_ROLE, 0) / answers if answers else None})
        return figures

    def top_statements(self, busy):
        """The cells' statements that the busy window's count is most made of."""
        total = sum(count for count, _ in busy["by_query"].values()) or 1
        top = sorted(busy["by_query"].values(), key=lambda entry: -entry[0])[:self.TOP_STATEMENTS]
        return [{"share": count / total, "per_cell_per_min": count / len(self.cells) / (busy["seconds"] / 60),
                 "statement": " ".join(text.split())[:160]} for count, text in top]

    def report(self, passed):
        figures = {"cells": len(self.cells), "time_scale": self.args.time_scale, "parts": self.args.parts,
                   "plant_load": self.args.plant_load, "passed": passed, "complete": len(self.busy) == 2}
        if figures["complete"]:
            busy = self.window(*self.busy)
            idle = self.window(*self.idle) if len(self.idle) == 2 else None
            figures.update({"window_s": busy["seconds"],
                            "per_cell": [self.cell_figures(cell, busy, idle) for cell in self.cells],
                            "plant": self.plant_figures(busy),
                            "server_cpu_pct": busy["cpu"]["server"],
                            "server_cpu_cells_pct": sum(busy["backend_cpu"].get(cell.db_user, 0.0) for cell in self.cells),
                            "server_cpu_script_pct": busy["backend_cpu"].get("postgres", 0.0),
                            "script_cpu_pct": busy["cpu"]["script"],
                            "machine_busy_pct": busy["machine_busy"], "others_cpu_pct": busy["others"],
                            "cores": os.cpu_count(),
                            "idle_server_cpu_pct": idle["cpu"]["server"] if idle else None,
                            "top_statements": self.top_statements(busy)})
            self.print_figures(figures)
        else:
            say("figures: the busy window never closed; no figures")
        if self.args.figures:
            with open(self.args.figures, "a", encoding="utf-8") as f:
                f.write(json.dumps(figures) + "\n")

    def print_figures(self, figures):
        scale = figures["time_scale"]
        say("figures: %d cells at time scale %g, busy window %.0f s real; processor use in %% of one core (%d "
            "cores): the machine %.0f, the PostgreSQL server %.0f (the cells' sessions %.0f, this script's %.0f; "
            "with the cells idle %s), this script %.0f, processes not of this run %.0f"
            % (figures["cells"], scale, figures["window_s"], figures["cores"], figures["machine_busy_pct"],
               figures["server_cpu_pct"], figures["server_cpu_cells_pct"], figures["server_cpu_script_pct"],
               fixed(figures["idle_server_cpu_pct"], 0), figures["script_cpu_pct"], figures["others_cpu_pct"]))
        for cell in figures["per_cell"]:
            say("figures: machine %d: %.0f statements/min (%.1f per supervisor-clock minute), %s per part (%s beyond "
                "the idle cell's), %s/min idle, %d sessions (at most %d), its sessions %.1f %% of a core and %d kB, "
                "supervisor %.1f %%; slack median %s s, most %s s over %d changes"
                % (cell["machine"], cell["statements_per_min"], cell["statements_per_min"] / scale,
                   fixed(cell["statements_per_part"], 0), fixed(cell["part_statements_beyond_idle"], 0),
                   fixed(cell["idle_statements_per_min"], 0), cell["sessions"], cell["sessions_most"],
                   cell["backend_cpu_pct"], cell["backend_memory_kb"], cell["zelt_cpu_pct"],
                   fixed(cell["slack_p50_s"], 2), fixed(cell["slack_max_s"], 2), cell["changes"]))
        plant = figures["plant"]
        if plant:
            say("figures: plant view: %.0f statements/min, %s per request, %d sessions, its sessions %.1f %% of a core, "
                "the view %.1f %%; /api/plant %s answers/s of %g asked, %s errors, median %s ms, 99th percentile %s ms"
                % (plant["statements_per_min"], fixed(plant.get("statements_per_request"), 1), plant["sessions_most"],
                   plant["backend_cpu_pct"], plant["cpu_pct"], fixed(plant.get("answers_per_s"), 1),
                   figures["plant_load"], plant.get("errors", "-"), fixed(plant.get("p50_ms"), 1),
                   fixed(plant.get("p99_ms"), 1)))
        for statement in figures["top_statements"]:
            say("figures: %4.1f %% %6.1f/min per cell  %s" % (statement["share"] * 100, statement["per_cell_per_min"],
                                                             statement["statement"]))


def fixed(value, decimals):
    return "-" if value is None else "%.*f" % (decimals, value)


class Bystander:
    """A third cell's rows that no running supervisor may touch."""

    STATEMENTS = ["Select * From Maskiner Where MaskNo = 9", "Select * From Buffer Where Buffer Between 9 And 12",
                  "Select * From Palett Where Palett = 21", "Select * From AktiveMeldinger Where MaskNo = 9",
                  "Select * From DriftsMelding Where MaskNo = 9"]

    def __init__(self, db):
        self.db = db
        db.run("Insert Into Maskiner (MaskNo, WorkCenter, Modus, ToolsOK, SnartFerdig, Status) Values (9, 232501, 1, 0, 0, 2)")
        for station in range(9, 13):
            db.run("Insert Into Buffer (Buffer, MaskNo, Navn, Aktiv, Status) Values (?, 9, ?, 1, 0)", station, "M9: %d" % station)
        db.run("Insert Into Palett (Palett, BufferNaa, BufferTil, Status, Fikstur, Individ, MaskNo, Stopp) "
               "Values (21, 10, 10, 1, 11, 21, 9, 0)")
        db.run("Insert Into AktiveMeldinger (MaskNo, Melding, Dato, Slett) Values (9, 'Maskin med feilmelding', "
               + db.now() + ", 0)")
        db.run("Insert Into DriftsMelding (MaskNo, Dato, Feil, Melding) Values (9, " + db.now() + ", 1, 'M9 stoppet')")
        self.before = self.snapshot()

    def snapshot(self):
        return [self.db.rows(sql) for sql in self.STATEMENTS]

    def faults(self):
        return ["a row of machine 9, which no supervisor runs, changed: %s: %s became %s" % (sql, before, after)
                for sql, before, after in zip(self.STATEMENTS, self.before, self.snapshot()) if before != after]


EVENT = re.compile(r"^(\d\d):(\d\d):(\d\d)\.(\d\d\d) event: (.*)$")
CYCLE = re.compile(r"cycle (start|end) program=(\S+) pallet=(\d+)")


def change_times(cell):
    """Per part after the first, from the control's event log: the pallet change from the
    end of the previous part's main program to the start of this one's, and the least the
    control needs for it (the pallet programs as long as it ran them, each transport as long
    as it takes the simulator)."""
    path = os.path.join(cell.data, "cncsim.log")
    if not os.path.exists(path):
        return []
    changes = []
    previous_end = None
    physical = 0.0
    pallet_program_start = None
    last = None
    day = 0.0
    with open(path, encoding="utf-8", errors="replace") as f:
        for line in f:
            match = EVENT.match(line.rstrip("\n"))
            if not match:
                continue
            h, m, s, ms, event = match.groups()
            moment = int(h) * 3600 + int(m) * 60 + int(s) + int(ms) / 1000.0
            if last is not None and moment + day < last - 43200:
                day += 86400.0  # the log's clock went past midnight
            moment += day
            last = moment
            if event.startswith("transport arrived "):
                physical += cell.transport_ms / 1000.0
                continue
            cycle = CYCLE.match(event)
            if not cycle:
                continue
            kind, program, pallet = cycle.groups()
            pallet_program = "\\PALETT.WPD\\" in program.upper()
            if pallet_program and kind == "start":
                pallet_program_start = moment
            elif pallet_program and pallet_program_start is not None:
                physical += moment - pallet_program_start
                pallet_program_start = None
            elif not pallet_program and kind == "start":
                if previous_end is not None:
                    changes.append((int(pallet), moment - previous_end, physical))
                physical = 0.0
            elif not pallet_program:
                previous_end = moment
                physical = 0.0
    return changes


def audit(args, data, db, cells, player, bystander, outage=None):
    faults = []
    if outage:
        faults += outage.audit()
    for cell in cells:
        print()
        print("cell %d, machine %d:" % (cell.number, cell.machine))
        print("%-12s %-5s %-22s %-19s %-19s %8s" % ("order", "op", "program", "start", "end", "minutes"))
        for order, op, start, end, days, serial in db.rows(
                "Select Ordre, Operasjon, MaskineringStart, MaskineringSlutt, Maskineringstid, SerieNr From Produsert "
                "Where MaskNo = ? Order By MaskineringSlutt", cell.machine):
            print("%-12s %-5s %-22s %-19s %-19s %8.1f" % (order, op, cell.parts.get(serial, ""), str(start)[:19],
                                                          str(end)[:19], (days or 0) * 1440))
        changes = change_times(cell)
        if changes:
            print()
            print("%-8s %12s %12s" % ("pallet", "change s", "physical s"))
            for pallet, change, physical in changes:
                print("%-8d %12.1f %12.1f" % (pallet, change, physical))
            slack = sorted(change - physical for _, change, physical in changes)
            say("cell %d: pallet change slack (control idle beyond the physical change) mean %.2f s, median %.2f s, "
                "most %.2f s over %d changes" % (cell.number, sum(slack) / len(slack), percentile(slack, 0.5),
                                                 max(slack), len(slack)))
        faults += ["cell %d: %s" % (cell.number, f) for f in cell.audit(args.parts)]
    if bystander:
        faults += bystander.faults()
    confirmations = len([f for f in os.listdir(os.path.join(data, "sapsim")) if f.endswith("-ConfirmOperation.txt")])
    parts = args.parts * len(cells)
    print()
    say("audit: %d operation confirmations in sapsim/ for %d parts" % (confirmations, parts))
    if player is None and confirmations != 2 * parts:
        faults.append("SAP received %d operation confirmations, %d expected" % (confirmations, 2 * parts))
    if player:
        print()
        say("faults raised on cell 1:")
        for line in player.report():
            print("  " + line)
        for fault in player.plan:
            if fault.outcome not in ("stopped", "went on without a stop", "held for the operator"):
                faults.append("fault %s, %s: %s" % (fault.kind, fault.what, fault.outcome or "not raised"))
    for fault in faults:
        say("AUDIT: " + fault)
    print()
    say("logs in %s: zelt.log (supervisor, unattended answers), cncsim.log ('grep \" event: \"' for the run's "
        "history), sapsim/ (what SAP received), Temp/ (communication logs)" % data)
    return not faults


if __name__ == "__main__":
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    sys.exit(0 if main() else 1)

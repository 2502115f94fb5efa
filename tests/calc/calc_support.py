"""Shared by the orincalc tests: orincalc as a process with its log, a UDP client, and a UNO
connection to the office, through which the tests read the cells themselves."""
import os
import re
import signal
import socket
import subprocess
import tempfile
import time

import uno

ORINCALC = os.environ.get("ORINCALC_PROGRAM", os.path.join(
    os.path.dirname(__file__), "..", "..", "calc", "orincalc"))


# Every folder of a test program lies in this one, removed when the program ends; failures show
# the logs in their messages.
_FOLDERS = tempfile.TemporaryDirectory(prefix="orincalc-test-")


def new_folder():
    return tempfile.mkdtemp(dir=_FOLDERS.name)


def wait_for(condition, seconds, what):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        value = condition()
        if value:
            return value
        time.sleep(0.05)
    raise AssertionError("timed out after %g s waiting for %s" % (seconds, what))


class Orincalc:
    """orincalc serve ARGS..., its standard output and error kept in files."""

    def __init__(self, *args, folder=None):
        self.folder = folder or new_folder()
        self.out_path = os.path.join(self.folder, "out.log")
        self.err_path = os.path.join(self.folder, "err.log")
        with open(self.out_path, "wb") as out, open(self.err_path, "wb") as err:
            self.process = subprocess.Popen([ORINCALC, "serve", *args], stdout=out, stderr=err,
                                            stdin=subprocess.DEVNULL)

    def out(self):
        with open(self.out_path, encoding="utf-8", errors="replace") as f:
            return f.read()

    def err(self):
        with open(self.err_path, encoding="utf-8", errors="replace") as f:
            return f.read()

    def wait_listening(self, seconds=90):
        def listening():
            if self.process.poll() is not None:
                raise AssertionError("orincalc ended with %d:\n%s%s"
                                     % (self.process.returncode, self.out(), self.err()))
            return "orincalc: listening on " in self.out()
        wait_for(listening, seconds, "orincalc to listen")

    def pipe(self):
        """The pipe on which the office that orincalc started accepts UNO connections."""
        return re.search(r"office started \(pid (\d+)\), pipe (\S+),", self.out()).group(2)

    def office_pid(self):
        return int(re.search(r"office started \(pid (\d+)\)", self.out()).group(1))

    def stored(self):
        return sum(int(n) for n in re.findall(r"^orincalc: stored (\d+)$", self.out(), re.M))

    def kill(self):
        """For clean-ups: ends orincalc (and with it the office it started) if still running."""
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(timeout=20)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()

    def stop(self, seconds=30):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
        return self.process.wait(timeout=seconds)


class Client:
    """A UDP socket on 127.0.0.1 that talks to orincalc on port 5000."""

    def __init__(self, port=5000):
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.sock.bind(("127.0.0.1", 0))
        self.peer = ("127.0.0.1", port)

    def send(self, payload):
        self.sock.sendto(payload, self.peer)

    def ask(self, name, seconds=10):
        """The reply to r@NAME, or None when none comes within `seconds`."""
        self.send(b"r@" + name)
        self.sock.settimeout(seconds)
        try:
            return self.sock.recv(70000)
        except socket.timeout:
            return None

    def close(self):
        self.sock.close()


def connect(url, seconds=60):
    """The desktop of the office at a UNO url, waiting for it to answer."""
    local = uno.getComponentContext()
    resolver = local.ServiceManager.createInstanceWithContext(
        "com.sun.star.bridge.UnoUrlResolver", local)
    from com.sun.star.connection import NoConnectException

    def attempt():
        try:
            return resolver.resolve(url)
        except NoConnectException:
            return None
    context = wait_for(attempt, seconds, "the office at " + url)
    return context.ServiceManager.createInstanceWithContext("com.sun.star.frame.Desktop", context)


def spreadsheets(desktop):
    found = []
    enumeration = desktop.getComponents().createEnumeration()
    while enumeration.hasMoreElements():
        component = enumeration.nextElement()
        if component.supportsService("com.sun.star.sheet.SpreadsheetDocument"):
            found.append(component)
    return found


def new_hidden_spreadsheet(desktop):
    from com.sun.star.beans import PropertyValue
    hidden = PropertyValue()
    hidden.Name, hidden.Value = "Hidden", True
    return desktop.loadComponentFromURL("private:factory/scalc", "_blank", 0, (hidden,))


def first_sheet(desktop):
    documents = spreadsheets(desktop)
    assert len(documents) == 1, "expected one spreadsheet, found %d" % len(documents)
    return documents[0].getSheets().getByIndex(0)


def start_office(port):
    """A headless office of the test's own with a fresh profile, accepting on a TCP port and on
    the pipe "orincalc-test-PORT", as a user starts one to attach to; gives the process and its
    profile folder."""
    profile = new_folder()
    process = subprocess.Popen(
        ["soffice", "--headless", "--invisible", "--nologo", "--norestore", "--nolockcheck",
         "--calc", "-env:UserInstallation=" + uno.systemPathToFileUrl(profile),
         "--accept=socket,host=127.0.0.1,port=%d;urp;" % port,
         "--accept=pipe,name=orincalc-test-%d;urp;" % port],
        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
        start_new_session=True)
    return process, profile


def office_children(process):
    """The office process that soffice started (its child, made by any of its threads), or
    soffice itself."""
    children = []
    for task in os.listdir("/proc/%d/task" % process.pid):
        with open("/proc/%d/task/%s/children" % (process.pid, task)) as f:
            children += [int(c) for c in f.read().split()]
    return children[0] if children else process.pid


def processes_with(text):
    """Pids of the processes whose command line holds `text` (a profile folder, say)."""
    found = []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open("/proc/%s/cmdline" % entry, "rb") as f:
                    if text.encode() in f.read() and running(int(entry)):
                        found.append(int(entry))
            except OSError:
                pass
    return found


def running(pid):
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0] not in ("Z", "X")
    except (OSError, IndexError):
        return False

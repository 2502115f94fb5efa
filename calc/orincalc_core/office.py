"""The office behind orincalc: one that orincalc starts and owns (headless, with a profile folder
of its own), or one that the user runs and orincalc attaches to; and the document in it."""
import os
import shutil
import signal
import stat
import subprocess
import tempfile
import time
from typing import Any, Callable, Dict, List, Optional, Tuple, Union

import uno
import unohelper
from com.sun.star.beans import PropertyValue
from com.sun.star.util import XCloseListener
from com.sun.star.connection import NoConnectException
from com.sun.star.uno import RuntimeException as UnoRuntimeException

from . import csv_text
from .processes import child_processes, running

# A UNO object (a document, a sheet, the desktop): the bridge types them at run time only.
UnoObject = Any
Log = Callable[[str], None]
Stopping = Callable[[], bool]
# Where an office the user started listens: (pipe name,) or (host, port).
Where = Union[Tuple[str], Tuple[str, int]]

# Filters by the extension of a --save file.
SAVE_FILTERS = {
    ".ods": "calc8",
    ".xlsx": "Calc MS Excel 2007 XML",
    ".xls": "MS Excel 97",
    ".csv": "Text - txt - csv (StarCalc)",
    ".fods": "OpenDocument Spreadsheet Flat XML",
}

# CSV: comma-separated, double quotes, UTF-8 (76), from the first line.
_CSV_OPTIONS = "44,34,76,1"

# The profile's settings, written before the office first starts: links in documents (DDE,
# external references, linked areas) are never updated, macros never run (not even those of
# the office's own libraries), and links whose referer is not trusted are blocked. Calc's link
# modes: 0 always, 1 never, 2 on request.
_PROFILE_SETTINGS = """<?xml version="1.0" encoding="UTF-8"?>
<oor:items xmlns:oor="http://openoffice.org/2001/registry"
 xmlns:xs="http://www.w3.org/2001/XMLSchema"
 xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
%s
</oor:items>
""" % "\n".join(
    '<item oor:path="%s"><prop oor:name="%s" oor:op="fuse"><value>%s</value></prop></item>'
    % setting for setting in (
        ("/org.openoffice.Office.Calc/Content/Update", "Link", "1"),
        ("/org.openoffice.Office.Common/Security/Scripting", "MacroSecurityLevel", "3"),
        ("/org.openoffice.Office.Common/Security/Scripting", "DisableMacrosExecution", "true"),
        ("/org.openoffice.Office.Common/Security/Scripting", "BlockUntrustedRefererLinks",
         "true")))

# soffice exits with this status when it wants to be started again (after making a profile).
_RESTART_STATUS = 81


_NEVER_UPDATE = uno.getConstantByName("com.sun.star.document.LinkUpdateModes.NEVER")
_NO_UPDATE = uno.getConstantByName("com.sun.star.document.UpdateDocMode.NO_UPDATE")
_NEVER_EXECUTE = uno.getConstantByName("com.sun.star.document.MacroExecMode.NEVER_EXECUTE")


class OfficeError(Exception):
    """The office cannot be started, reached or used; the text says why."""


class OfficeGone(OfficeError):
    """The office (or the document in it) went away while orincalc was using it."""


def _properties(**values: Any) -> Tuple[PropertyValue, ...]:
    result = []
    for name, value in values.items():
        p = PropertyValue()
        p.Name, p.Value = name, value
        result.append(p)
    return tuple(result)


def save_filter(path: str) -> Optional[str]:
    return SAVE_FILTERS.get(os.path.splitext(path)[1].lower())


class _DocumentWatch(unohelper.Base, XCloseListener):
    """Told by the office when the document goes away (a person closes it). The office waits
    for this call before the document is gone, so every call that reaches a closed document
    finds `closed` already set. (A closed document answers some calls, getString among them,
    with empty results instead of an error.)"""

    def __init__(self) -> None:
        self.closed = False

    def queryClosing(self, source: UnoObject, getsOwnership: bool) -> None:
        pass  # no objection

    def notifyClosing(self, source: UnoObject) -> None:
        self.closed = True

    def disposing(self, source: UnoObject) -> None:
        self.closed = True


class Office:
    def __init__(self, log: Log) -> None:
        self._log = log
        self._process: Optional["subprocess.Popen[bytes]"] = None
        self._profile: Optional[str] = None
        self._pipe: Optional[str] = None
        self._document_path: Optional[str] = None
        self._owned = False
        self._context: UnoObject = None
        self.desktop: UnoObject = None
        self.document: UnoObject = None
        self._watch = _DocumentWatch()
        self.description = ""

    # --- starting and attaching ------------------------------------------------------------

    def start(self, program: str, timeout: float, stopping: Stopping) -> None:
        """Starts `program` (soffice) headless with a fresh profile and waits until it answers
        on its pipe, for at most `timeout` seconds; `stopping()` aborts the wait."""
        found = shutil.which(program)
        if found is None:
            raise OfficeError("cannot find %s (the package libreoffice-calc-nogui installs it)"
                              % program)
        # soffice is a script that starts oosplash, which starts the office, soffice.bin. The
        # office is started itself, so that orincalc owns the one process that matters; its
        # restart after making a new profile is done below, as oosplash would do it.
        office = os.path.join(os.path.dirname(os.path.realpath(found)), "soffice.bin")
        if not os.access(office, os.X_OK):
            office = found
        self._owned = True
        self._profile = tempfile.mkdtemp(prefix="orincalc-profile-")
        user = os.path.join(self._profile, "user")
        os.makedirs(user)
        with open(os.path.join(user, "registrymodifications.xcu"), "w", encoding="utf-8") as f:
            f.write(_PROFILE_SETTINGS)
        pipe = "orincalc-%d-%s" % (os.getpid(), os.path.basename(self._profile)[-8:])
        self._pipe = pipe
        accept = "pipe,name=%s;urp;StarOffice.ComponentContext" % pipe
        command = [office, "--headless", "--invisible", "--nologo", "--norestore",
                   "--nodefault", "--nolockcheck", "--nofirststartwizard",
                   "-env:UserInstallation=" + uno.systemPathToFileUrl(self._profile),
                   "--accept=" + accept]
        # The office ends with orincalc even when orincalc is killed: setpriv (util-linux) has
        # the system send it SIGTERM when its parent dies.
        setpriv = shutil.which("setpriv")
        if setpriv:
            command = [setpriv, "--pdeathsig", "TERM", "--"] + command
        deadline = time.monotonic() + timeout
        process = self._spawn(command)
        while True:
            try:
                self._connect("uno:" + accept)
                break
            except NoConnectException:
                pass
            status = process.poll()
            if status == _RESTART_STATUS:
                process = self._spawn(command)
            elif status is not None:
                raise OfficeError("%s before it answered (%s)" % (_ended(status), office))
            if stopping():
                raise OfficeError("stopped while the office was starting")
            if time.monotonic() > deadline:
                raise OfficeError("the office did not answer within %d s" % timeout)
            time.sleep(0.1)
        self.description = "pipe %s" % pipe
        self._log("office started (pid %d), %s, profile %s"
                  % (self.office_pid(), self.description, self._profile))

    def _spawn(self, command: List[str]) -> "subprocess.Popen[bytes]":
        try:
            self._process = subprocess.Popen(
                command, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                stderr=subprocess.DEVNULL, start_new_session=True)
        except OSError as e:
            raise OfficeError("cannot start %s: %s" % (command[0], e.strerror))
        return self._process

    def attach(self, where: Where, timeout: float, stopping: Stopping) -> None:
        """Connects to an office that the user started with --accept=pipe,name=... (`where` is
        (name,)) or --accept=socket,host=...,port=... (`where` is (host, port)). A pipe is a
        Unix socket that only its owner may connect to; a TCP port takes any local user, and a
        UNO connection may do all the office can (read and write files, start programs)."""
        if len(where) == 1:
            self._attach("uno:pipe,name=%s;urp;StarOffice.ComponentContext" % where[0],
                         "pipe %s" % where[0], "pipe,name=%s;urp;" % where[0], timeout, stopping)
        else:
            host, port = where  # type: ignore[misc]
            self._attach("uno:socket,host=%s,port=%d;urp;StarOffice.ComponentContext"
                         % (host, port), "socket %s:%d" % (host, port),
                         "socket,host=%s,port=%d;urp;" % (host, port), timeout, stopping)

    def _attach(self, url: str, description: str, accept: str, timeout: float,
                stopping: Stopping) -> None:
        deadline = time.monotonic() + timeout
        while True:
            try:
                self._connect(url)
                break
            except NoConnectException:
                if stopping():
                    raise OfficeError("stopped while waiting for the office")
                if time.monotonic() > deadline:
                    raise OfficeError("no office answers on %s (start it with soffice --calc "
                                      "--accept=\"%s\")" % (description, accept))
                time.sleep(0.2)
        self.description = description
        self._log("attached to the office on %s" % self.description)

    def _connect(self, url: str) -> None:
        local = uno.getComponentContext()
        resolver = local.ServiceManager.createInstanceWithContext(
            "com.sun.star.bridge.UnoUrlResolver", local)
        self._context = resolver.resolve(url)
        self.desktop = self._context.ServiceManager.createInstanceWithContext(
            "com.sun.star.frame.Desktop", self._context)

    def office_pid(self) -> int:
        """The pid of the office process itself (a child of the process started, when that is
        a starter such as oosplash)."""
        if self._process is None:
            return 0
        children = child_processes(self._process.pid)
        return children[0] if children else self._process.pid

    # --- the document ----------------------------------------------------------------------

    def open_document(self, path: Optional[str]) -> str:
        """See _open_document; the office tells when the document goes away. The document never
        updates its links, also in the files saved from it."""
        description = self._open_document(path)
        self.document.addCloseListener(self._watch)
        settings = self.document.createInstance("com.sun.star.sheet.DocumentSettings")
        settings.setPropertyValue("LinkUpdateMode", _NEVER_UPDATE)
        return description

    def document_closed(self) -> bool:
        return self._watch.closed

    def _open_document(self, path: Optional[str]) -> str:
        """The document to work in: `path` when given (loaded, or a new one when the file does
        not exist yet); without a path, in an attached office, the spreadsheet the user has open,
        else a new one. Gives the text for the log."""
        hidden = _properties(Hidden=True) if self._owned else ()
        if path:
            full = os.path.abspath(path)
            self._document_path = full
            url = uno.systemPathToFileUrl(full)
            for component in self._components():
                if component.getURL() == url:
                    self.document = component
                    return full + " (already open)"
            if os.path.exists(full):
                # Its links stay as they are saved and its macros do not run.
                load = hidden + _properties(UpdateDocMode=_NO_UPDATE,
                                            MacroExecutionMode=_NEVER_EXECUTE)
                doc = self.desktop.loadComponentFromURL(url, "_blank", 0, load)
                if doc is None or not doc.supportsService(
                        "com.sun.star.sheet.SpreadsheetDocument"):
                    if doc is not None:
                        doc.close(True)
                    raise OfficeError("%s is not a spreadsheet the office can open" % full)
                self.document = doc
                return full
            self.document = self.desktop.loadComponentFromURL(
                "private:factory/scalc", "_blank", 0, hidden)
            return "new (%s does not exist)" % full
        if not self._owned:
            current = self.desktop.getCurrentComponent()
            if current is not None and current.supportsService(
                    "com.sun.star.sheet.SpreadsheetDocument"):
                self.document = current
                return "the open spreadsheet " + (current.getURL() or "(untitled)")
            for component in self._components():
                self.document = component
                return "the open spreadsheet " + (component.getURL() or "(untitled)")
        self.document = self.desktop.loadComponentFromURL(
            "private:factory/scalc", "_blank", 0, hidden)
        return "new"

    def _components(self) -> List[UnoObject]:
        found = []
        enumeration = self.desktop.getComponents().createEnumeration()
        while enumeration.hasMoreElements():
            component = enumeration.nextElement()
            if hasattr(component, "supportsService") and component.supportsService(
                    "com.sun.star.sheet.SpreadsheetDocument"):
                found.append(component)
        return found

    def sheet(self) -> UnoObject:
        """The first sheet of the document: the one the cells of the protocol name."""
        return self.document.getSheets().getByIndex(0)

    def save(self, path: str) -> None:
        """Stores the document as `path` (format by extension) through a temporary file beside
        it, renamed over it when complete, so that a crash never leaves half a file."""
        full = os.path.abspath(path)
        folder, name = os.path.split(full)
        temporary = os.path.join(folder, ".%s.orincalc-%d.tmp" % (name, os.getpid()))
        escaped = temporary + ".csv"
        try:
            options: Dict[str, Any] = dict(FilterName=save_filter(full), Overwrite=True)
            csv_file = full.lower().endswith(".csv")
            if csv_file:
                options["FilterOptions"] = _CSV_OPTIONS
            self.document.storeToURL(uno.systemPathToFileUrl(temporary), _properties(**options))
            if csv_file:
                # Texts that would run as formulas where the file is opened are escaped as
                # orinsheet's export escapes them.
                csv_text.escape_file(temporary, escaped)
                os.replace(escaped, full)
                os.remove(temporary)
            else:
                os.replace(temporary, full)
        except Exception:
            for left in (temporary, escaped):
                try:
                    os.remove(left)
                except OSError:
                    pass
            raise

    def used_extent(self) -> Tuple[int, int]:
        """Rows and columns of the first sheet's used area, counted from A1."""
        cursor = self.sheet().createCursor()
        cursor.gotoEndOfUsedArea(False)
        end = cursor.getRangeAddress()
        return end.EndRow + 1, end.EndColumn + 1

    # --- health and the end ----------------------------------------------------------------

    def check(self) -> None:
        """Raises OfficeGone when the office or the document is no longer there."""
        if self._process is not None:
            status = self._process.poll()
            if status is not None:
                raise OfficeGone(_ended(status))
            if not running(self.office_pid()):
                raise OfficeGone("the office process is gone")
        if self._watch.closed:
            raise OfficeGone("the document was closed")
        try:
            self.document.getURL()
        except UnoRuntimeException as e:
            raise OfficeGone(self.why_gone(e))

    def why_gone(self, error: Exception) -> str:
        """Words for the log after a UNO call failed with `error`."""
        if self._watch.closed:
            return "the document was closed"
        if self._process is not None and self._process.poll() is not None:
            return _ended(self._process.returncode)
        try:
            self.desktop.getComponents()
        except Exception:
            return "the connection to the office is lost (%s)" % error.__class__.__name__
        return "the document was closed"

    def alive(self) -> bool:
        try:
            self.check()
            return True
        except OfficeGone:
            return False

    def stop(self) -> None:
        """Closes what orincalc opened; an office that orincalc started is ended and its profile
        folder removed. An attached office and the user's own document stay as they are."""
        if self._owned and self._process is not None:
            if self._process.poll() is None:
                try:
                    if self.document is not None and not self._watch.closed:
                        self.document.close(True)
                    self.desktop.terminate()
                except Exception:
                    pass
                try:
                    self._process.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    self._kill()
            else:
                self._kill()
        if self._profile:
            self._remove_leftovers()
            shutil.rmtree(self._profile, ignore_errors=True)
            self._profile = None

    def _remove_leftovers(self) -> None:
        """What a killed office of orincalc's own leaves: its pipe (a Unix socket in /tmp) and
        the lock file beside the document, when that names this office's profile."""
        leftovers = []
        if self._pipe:
            pipe = "/tmp/OSL_PIPE_%d_%s" % (os.getuid(), self._pipe)
            try:
                if stat.S_ISSOCK(os.lstat(pipe).st_mode):
                    leftovers.append(pipe)
            except OSError:
                pass
        if self._document_path:
            folder, name = os.path.split(self._document_path)
            lock = os.path.join(folder, ".~lock.%s#" % name)
            try:
                with open(lock, "rb") as f:
                    profile = uno.systemPathToFileUrl(self._profile or "")
                    if profile.encode() in f.read(65536):
                        leftovers.append(lock)
            except OSError:
                pass
        for path in leftovers:
            try:
                os.remove(path)
            except OSError:
                pass

    def _kill(self) -> None:
        """Ends the office process group that orincalc started (soffice and its office)."""
        if self._process is None:
            return
        try:
            os.killpg(self._process.pid, signal.SIGKILL)
        except OSError:
            pass
        try:
            self._process.wait(timeout=5)
        except subprocess.TimeoutExpired:
            pass


def _ended(status: int) -> str:
    if status < 0:
        return "the office was ended by signal %d" % -status
    return "the office ended with status %d" % status


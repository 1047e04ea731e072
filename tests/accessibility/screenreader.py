"""A screen reader session for one test: a private X server with a window manager, a D-Bus
session with the accessibility bus, and orca with speech and braille off, logging to a debug
file what it would have spoken. A test opens a dialog, types at it and reads the transcript:

    with Session(workdir) as session:
        session.launch([krsdlg, "edit-indextext", "abc"])
        session.wait_for_speech(r"Indextext bearbeiten dialog")
        mark = session.mark()
        session.keys("Tab")
        spoken = session.wait_for_speech(r"OK push button", since=mark)

Every wait is for something to appear (the debug file grows as orca works), never for a fixed
time; ctest's timeout bounds a wait that never ends.
"""

import os
import re
import shutil
import signal
import subprocess
import ctypes
import sys
import tempfile
import time

SKIP = 77  # ctest's SKIP_RETURN_CODE for the accessibility tests

_REQUIRED = ["Xvfb", "dbus-daemon", "dbus-update-activation-environment", "orca", "openbox", "xdotool"]


def missing_tools():
    return [tool for tool in _REQUIRED if shutil.which(tool) is None]


def registry_file(path, lcid):
    """A registry store that sets the dialog language (1031 German, 1033 English)."""
    with open(path, "w", newline="") as out:
        out.write("Windows Registry Editor Version 5.00\r\n\r\n"
                  "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Telmark GmbH\\Korvana\\4.0]\r\n"
                  '"LCID"=dword:%08x\r\n' % lcid)


_SPEECH = re.compile(r"SPEECH OUTPUT: '(.*)'\s*\{")


def _die_with_parent():
    # A test ended by ctest's timeout leaves nothing running behind it.
    ctypes.CDLL(None, use_errno=True).prctl(1, signal.SIGTERM)  # PR_SET_PDEATHSIG


def _poll(condition, what, process=None):
    """Waits until condition() returns something true and returns it. Checks again whenever
    a little time has passed: what it waits for is written by other processes."""
    while True:
        result = condition()
        if result:
            return result
        if process is not None and process.poll() is not None:
            raise AssertionError("%s: the process ended (exit %d) first" %
                                 (what, process.returncode))
        time.sleep(0.02)


class Session:
    def __init__(self, workdir, lcid=1031):
        self.workdir = workdir
        self.lcid = lcid
        self._processes = []
        self.app = None

    # ---- set-up -------------------------------------------------------------------------------

    def __enter__(self):
        # Ended from outside (ctest's timeout), the session still ends its processes.
        signal.signal(signal.SIGTERM, self._terminated)
        os.makedirs(self.workdir, exist_ok=True)
        self.debug_file = os.path.join(self.workdir, "orca-debug.out")
        if os.path.exists(self.debug_file):
            os.remove(self.debug_file)
        # orca speaks in the locale's language: the transcripts are in English (C) whatever
        # locale the suite runs in; the dialogs' language comes from the registry store.
        self.env = {k: v for k, v in os.environ.items()
                    if k not in ("WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "DBUS_SESSION_BUS_ADDRESS",
                                 "AT_SPI_BUS_ADDRESS", "XDG_SESSION_TYPE", "LANGUAGE", "LOCPATH")
                    and not k.startswith("LC_")}
        runtime = os.path.join(self.workdir, "runtime")
        os.makedirs(runtime, mode=0o700, exist_ok=True)
        home = os.path.join(self.workdir, "home")
        os.makedirs(home, exist_ok=True)
        registry = os.path.join(self.workdir, "registry.reg")
        registry_file(registry, self.lcid)
        self.env.update({
            "HOME": home,
            "XDG_RUNTIME_DIR": runtime,
            "XDG_CONFIG_HOME": os.path.join(home, ".config"),
            "KORVANA_REGISTRY": registry,
            "LANG": "C.UTF-8",
            "LC_ALL": "C.UTF-8",
            "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
            "QT_ACCESSIBILITY": "1",
            "GTK_MODULES": "",
        })
        try:
            self._start_display()
            self._start_bus()
            self._start(["openbox", "--sm-disable"])
            self._start_orca()
        except BaseException:
            self.__exit__(None, None, None)
            raise
        return self

    def _terminated(self, *_):
        sys.exit("terminated; orca said: %r" % self.spoken())

    def _start(self, command, **kwargs):
        process = subprocess.Popen(command, env=self.env, stdin=subprocess.DEVNULL,
                                   stdout=kwargs.pop("stdout", subprocess.DEVNULL),
                                   stderr=kwargs.pop("stderr", subprocess.DEVNULL),
                                   start_new_session=True, preexec_fn=_die_with_parent,
                                   **kwargs)
        self._processes.append(process)
        return process

    def _start_display(self):
        read, write = os.pipe()
        server = self._start(["Xvfb", "-displayfd", str(write), "-nolisten", "tcp",
                              "-screen", "0", "1280x1024x24"], pass_fds=(write,))
        os.close(write)
        number = b""
        with os.fdopen(read, "rb") as pipe:
            number = pipe.readline().strip()  # written once the server accepts clients
        if not number:
            raise AssertionError("Xvfb did not start (exit %s)" % server.poll())
        self.env["DISPLAY"] = ":" + number.decode()

    def _start_bus(self):
        daemon = self._start(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                             stdout=subprocess.PIPE)
        address = daemon.stdout.readline().decode().strip()
        if not address:
            raise AssertionError("dbus-daemon did not start")
        self.env["DBUS_SESSION_BUS_ADDRESS"] = address
        # Services the bus starts (the accessibility bus, its registry) find it and the display
        # through the environment they are started with.
        subprocess.run(["dbus-update-activation-environment", "--all"], env=self.env, check=True)

    def _start_orca(self):
        prefs = os.path.join(self.workdir, "orca-prefs")
        os.makedirs(prefs, exist_ok=True)
        launcher = os.path.join(os.path.dirname(os.path.abspath(__file__)), "run_orca.py")
        self.orca = self._start([sys.executable, launcher, "--disable", "braille",
                                 "--user-prefs", prefs, "--debug-file", self.debug_file],
                                stderr=open(os.path.join(self.workdir, "orca.log"), "w"))
        # orca listens from here on: events after this line reach it
        _poll(lambda: "ORCA: Starting registry" in self.log(), "orca's start", self.orca)

    def __exit__(self, *exc):
        for process in reversed(self._processes):
            if process.poll() is None:
                # orca's own shutdown waits on the buses going away with it: it is killed.
                stop = signal.SIGKILL if process is getattr(self, "orca", None) else signal.SIGTERM
                try:
                    os.killpg(process.pid, stop)
                except ProcessLookupError:
                    pass
                try:
                    process.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    os.killpg(process.pid, signal.SIGKILL)
                    process.wait()
        self._processes.clear()
        if exc[0] is None:
            shutil.rmtree(self.workdir, ignore_errors=True)  # kept for a look when it failed
        return False

    # ---- the application ----------------------------------------------------------------------

    def launch(self, command):
        """Starts the program under test; its output goes to files in the work folder."""
        self.app = self._start(command,
                               stdout=open(os.path.join(self.workdir, "app.out"), "w"),
                               stderr=open(os.path.join(self.workdir, "app.err"), "w"))
        return self.app

    def keys(self, *keys):
        """Presses keys (xdotool names: "Tab", "shift+Tab", "F8") in the focused window."""
        subprocess.run(["xdotool", "key", "--clearmodifiers", *keys], env=self.env, check=True)

    def type(self, text):
        subprocess.run(["xdotool", "type", "--delay", "20", text], env=self.env, check=True)

    def wait_for_exit(self):
        return _poll(lambda: self.app.poll() is not None, "the program's exit") and \
            self.app.returncode

    # ---- what orca said -----------------------------------------------------------------------

    def log(self):
        try:
            with open(self.debug_file, encoding="utf-8", errors="replace") as f:
                return f.read()
        except FileNotFoundError:
            return ""

    def spoken(self):
        """Every utterance so far, in order."""
        return [m.group(1) for m in _SPEECH.finditer(self.log())]

    def mark(self):
        """A point in the transcript: later waits and reads start after it."""
        return len(self.spoken())

    def wait_for_speech(self, pattern, since=0):
        """Waits until an utterance after `since` matches the regular expression `pattern` and
        returns the utterances from `since` up to and including it."""
        regex = re.compile(pattern)

        def found():
            spoken = self.spoken()[since:]
            for i, line in enumerate(spoken):
                if regex.search(line):
                    return spoken[:i + 1]
            return None

        try:
            return _poll(found, "speech matching %r" % pattern, self.app)
        except AssertionError as e:
            raise AssertionError("%s; orca said: %r" % (e, self.spoken()[since:])) from None


def tool_or_skip():
    """Exits with SKIP when a tool the session needs is not installed."""
    missing = missing_tools()
    if missing:
        print("skipped: not installed: " + ", ".join(missing))
        raise SystemExit(SKIP)


def temporary_workdir(name):
    return tempfile.mkdtemp(prefix="krs-a11y-%s-" % name)

"""Starts orca in a private session, as /usr/bin/orca does, with two differences:
- orca refuses to start while another orca of the same user runs, also one in another session
  (a test running beside this one); in a session of its own a second one is harmless, so that
  check is left out;
- its debug file is written line by line, so that a test reading it sees what orca said at once
  (orca's own file is flushed only when its buffer fills)."""

import builtins
import faulthandler
import shutil
import signal
import sys

faulthandler.register(signal.SIGUSR1)  # a start that hangs shows where it waits
path = shutil.which("orca")
with open(path, encoding="utf-8") as source:
    code = compile(source.read(), path, "exec")
orca = {"__name__": "orca_launcher", "__file__": path}
exec(code, orca)
orca["otherOrcas"] = lambda: []
orca["open"] = lambda file, mode="r": builtins.open(file, mode, buffering=1, encoding="utf-8")
sys.argv[0] = path
sys.exit(orca["main"]())

"""The test session: the dialog language pinned to German through a registry store of its own
(as the C++ tests pin it), a PyQt6 application on the platform ctest chooses (offscreen), and a
way to act on a dialog from inside its event loop."""

import os
import sys
import tempfile

_store = tempfile.NamedTemporaryFile("w", suffix=".reg", prefix="krs-python-", delete=False,
                                     newline="")
_store.write("Windows Registry Editor Version 5.00\r\n\r\n"
             "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Telmark GmbH\\Korvana\\4.0]\r\n"
             "\"LCID\"=dword:00000407\r\n")
_store.close()
# Before the library first reads its settings.
os.environ["KORVANA_REGISTRY"] = _store.name
os.environ.setdefault("QT_QPA_PLATFORM", "offscreen")

import pytest  # noqa: E402
from PyQt6.QtCore import QTimer  # noqa: E402
from PyQt6.QtWidgets import QApplication  # noqa: E402

sys.path.insert(0, os.path.dirname(__file__))

_app = QApplication.instance() or QApplication(["krs-python-tests"])


def pytest_unconfigure(config):
    os.unlink(_store.name)


@pytest.fixture
def app():
    return _app


class DialogDriver:
    """Runs `step(dialog)` once the next modal dialog is up, from the dialog's own event loop
    (a zero timer that re-arms itself until the dialog is shown, so nothing waits for time)."""

    def __init__(self):
        self.dialog = None
        self.failure = None
        self.active = False

    def on_next_dialog(self, step):
        self.active = True

        def poll():
            if not self.active:
                return
            dialog = QApplication.activeModalWidget()
            if dialog is None:
                QTimer.singleShot(0, poll)
                return
            self.active = False
            self.dialog = dialog
            try:
                step(dialog)
            except BaseException as failure:  # reported after the dialog returned
                self.failure = failure
                dialog.close()

        QTimer.singleShot(0, poll)

    def run(self, call, step):
        """Calls `call()` (which opens a dialog) with `step` acting on the dialog; returns what
        the call returned, or raises what the step raised."""
        self.on_next_dialog(step)
        try:
            result = call()
        finally:
            self.active = False
        if self.failure is not None:
            raise self.failure
        return result


@pytest.fixture
def driver(app):
    import krscommondialog

    with krscommondialog.answered_by_code():
        yield DialogDriver()

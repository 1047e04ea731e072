"""The dialogs from Python, offscreen: opened over a PyQt6 host window, driven with QTest from the
dialog's event loop, and their results and failures as Python sees them."""

import os
import subprocess
import sys
import threading
from pathlib import Path

import pytest
from PyQt6.QtCore import Qt, QTimer
from PyQt6.QtGui import QFont, QGuiApplication
from PyQt6.QtTest import QTest
from PyQt6.QtWidgets import QApplication, QLineEdit, QVBoxLayout, QWidget

import krscommondialog as k


@pytest.fixture
def host(app):
    window = QWidget()
    window.setObjectName("host")
    QVBoxLayout(window).addWidget(QLineEdit(window))
    window.resize(500, 300)
    window.show()
    yield window
    window.close()


def control(dialog, name):
    widget = dialog.findChild(QWidget, name)
    assert widget is not None, f"{dialog.objectName()} has no {name}"
    return widget


def click(dialog, name):
    QTest.mouseClick(control(dialog, name), Qt.MouseButton.LeftButton)


def type_at_end(dialog, box_name, keys):
    box = control(dialog, box_name)
    box.setFocus()
    QTest.keyClick(box, Qt.Key.Key_End)
    QTest.keyClicks(box, keys)


def test_editor_opens_modally_over_the_host_and_returns_the_edited_text(driver, host):
    seen = {}
    ticks = []

    def step(dialog):
        seen["name"] = dialog.objectName()
        seen["modal"] = dialog.isModal() and QGuiApplication.modalWindow() is dialog.windowHandle()
        seen["over host"] = dialog.windowHandle().transientParent() is host.windowHandle()
        seen["font"] = control(dialog, "txtEditIndextext").font().pointSize()
        # The host's own Python timer keeps running while the dialog is open: the dialog runs
        # the host's event loop without holding the interpreter's lock.
        timer = QTimer(host)

        def tick():
            ticks.append(1)
            if len(ticks) == 3:
                timer.stop()
                type_at_end(dialog, "txtEditIndextext", "@1v5.2@ m")
                click(dialog, "cmdOk")

        timer.timeout.connect(tick)
        timer.start(0)

    result = driver.run(
        lambda: k.edit_indextext("Level ", params=["Tank1.Level"], font=QFont("DejaVu Sans", 11),
                                 parent=host),
        step)
    assert result == k.IndexTextResult("Level @1v5.2@ m", ("Tank1.Level",))
    assert (result.text, result.params) == ("Level @1v5.2@ m", ("Tank1.Level",))
    assert seen == {"name": "FEditIndextext", "modal": True, "over host": True, "font": 11}
    assert len(ticks) == 3


def test_a_slot_opens_the_dialog_while_the_application_runs(driver, host, app):
    # The host's own loop (app.exec()) runs the slot; the dialog runs inside it.
    outcome = []

    def step(dialog):
        type_at_end(dialog, "txtDateTimeText", " hh:nn")
        click(dialog, "cmdOk")

    def slot():
        try:
            driver.on_next_dialog(step)
            outcome.append(k.edit_datetime("dd.mm", parent=host))
        except BaseException as failure:  # an exception must not leave the slot
            outcome.append(failure)
        finally:
            app.quit()

    QTimer.singleShot(0, slot)
    app.exec()
    assert driver.failure is None
    assert outcome == ["dd.mm hh:nn"]


@pytest.mark.parametrize("call,dialog_name", [
    (lambda parent: k.edit_indextext("@1v@", params="a;b", parent=parent), "FEditIndextext"),
    (lambda parent: k.edit_indextext("@1v@", lcid=1041, parent=parent), "FEditFarEast"),
    (lambda parent: k.edit_datetime("dd.mm", parent=parent), "FEditDateTimeText"),
    (lambda parent: k.select_item("", k.ItemType.INTEGER | k.ItemType.NUMERIC, parent), "FItemSelect"),
    (lambda parent: k.select_indextext("", k.IndexTextType.GROUP, parent), "FIndextextSelect"),
    (lambda parent: k.multi_select(["Tank1.Level"], parent), "FMultiSelectItems"),
])
def test_cancel_returns_none(driver, host, call, dialog_name):
    names = []

    def step(dialog):
        names.append(dialog.objectName())
        click(dialog, "cmdCancel")

    assert driver.run(lambda: call(host), step) is None
    assert names == [dialog_name]


def test_date_time_editor_returns_the_pattern(driver):
    def step(dialog):
        type_at_end(dialog, "txtDateTimeText", ".yyyy")
        click(dialog, "cmdOk")

    # Without a parent the dialog is application-modal on its own.
    assert driver.run(lambda: k.edit_datetime("dd.mm"), step) == "dd.mm.yyyy"


def test_a_call_from_another_thread_is_refused(driver):
    caught = []

    def worker():
        try:
            k.edit_datetime("dd")
        except k.Error as e:
            caught.append(e)

    thread = threading.Thread(target=worker)
    thread.start()
    thread.join()
    assert caught and caught[0].hresult == k.RPC_E_WRONG_THREAD
    assert "another thread" in caught[0].description


def test_a_dialog_nobody_can_see_is_refused(app):
    # Outside answered_by_code(), on the offscreen platform.
    with pytest.raises(k.Error) as caught:
        k.edit_indextext("x")
    assert caught.value.hresult == k.E_FAIL
    assert "offscreen platform" in caught.value.description
    assert "screenshot_of_next_dialog" in caught.value.description


def test_parent_must_be_a_widget(driver):
    with pytest.raises(TypeError, match="parent must be a PyQt6 QWidget"):
        k.edit_datetime("dd", parent="window")


@pytest.mark.parametrize("call", [
    lambda: k.edit_indextext("@1v@"),
    lambda: k.edit_datetime("dd.mm.yyyy"),
    lambda: k.select_item("Tank1.Level"),
    lambda: k.select_indextext(),
    lambda: k.multi_select(),
], ids=["edit_indextext", "edit_datetime", "select_item", "select_indextext", "multi_select"])
def test_screenshot_of_the_next_dialog(app, tmp_path, call):
    picture = tmp_path / "dialog.png"
    with k.screenshot_of_next_dialog(picture):
        assert call() is None  # closed as Cancel once painted
    assert picture.read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"


@pytest.mark.parametrize("file,hresult", [
    ("dialog.gif", k.E_INVALIDARG),
    ("missing-folder/dialog.png", k.CTL_E_PATHFILEACCESSERROR),
])
def test_screenshot_refuses_a_bad_file(app, tmp_path, file, hresult):
    with pytest.raises(k.Error) as caught:
        with k.screenshot_of_next_dialog(tmp_path / file):
            pytest.fail("entered")
    assert caught.value.hresult == hresult


def test_screenshot_without_a_dialog_fails(app, tmp_path):
    with pytest.raises(k.Error) as caught:
        with k.screenshot_of_next_dialog(tmp_path / "none.png"):
            pass
    assert caught.value.hresult == k.E_FAIL
    assert not (tmp_path / "none.png").exists()


def test_screenshot_needs_the_offscreen_platform():
    # A process of its own, whose application runs on another platform.
    script = ("from PyQt6.QtWidgets import QApplication\n"
              "import krscommondialog as k\n"
              "app = QApplication([])\n"
              "try:\n"
              "    with k.screenshot_of_next_dialog('never.png'):\n"
              "        pass\n"
              "except k.Error as e:\n"
              "    print(hex(e.hresult))\n")
    run = subprocess.run([sys.executable, "-c", script], env=dict(os.environ, QT_QPA_PLATFORM="minimal"),
                         capture_output=True, text=True, timeout=120)
    assert run.returncode == 0, run.stderr
    assert run.stdout == hex(k.E_UNEXPECTED) + "\n"


def test_item_data_type_needs_no_dialog(app):
    assert isinstance(k.item_datatype("Tank1.Level"), int)


def test_standalone_without_a_display_raises_instead_of_blocking():
    # A process of its own: here the application already runs.
    env = {n: v for n, v in os.environ.items()
           if n not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
    script = ("import krscommondialog as k\n"
              "try:\n"
              "    k.edit_datetime('dd')\n"
              "except k.Error as e:\n"
              "    print(hex(e.hresult), e.description)\n")
    run = subprocess.run([sys.executable, "-c", script], env=env, capture_output=True, text=True,
                         timeout=120)
    assert run.returncode == 0, run.stderr
    assert run.stdout.startswith(hex(k.E_FAIL) + " ")
    assert "no display" in run.stdout and "screenshot_of_next_dialog" in run.stdout


def test_the_example_host_receives_the_edited_text(driver):
    sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "examples" / "python"))
    try:
        import host as example
    finally:
        sys.path.pop(0)
    window = example.HostWindow()
    window.show()
    try:
        def step(dialog):
            assert dialog.windowHandle().transientParent() is window.windowHandle()
            type_at_end(dialog, "txtEditIndextext", " @2v3@")
            click(dialog, "cmdOk")

        driver.run(lambda: QTest.mouseClick(window.edit, Qt.MouseButton.LeftButton), step)
        assert window.text.text() == "Level @1v5.2@ m @2v3@"
        assert window.params.text() == "Tank1.Level"
        assert window.preview.text() == "Level 00000.00 m 000"
    finally:
        window.close()

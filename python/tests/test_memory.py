"""Reference counts and memory over many calls, of the engines and of real dialogs: what the
binding hands out is freed, and what it is handed is neither kept nor released once too often."""

import datetime
import gc
import sys
import tracemalloc

import krscommondialog as k

CALLS = 1000
NOW = datetime.datetime(2002, 4, 7, 9, 8, 7)


def resident_bytes():
    with open("/proc/self/statm") as statm:
        return int(statm.read().split()[1]) * 4096


def one_round(text, params, project, lang):
    k.preview(text, NOW)
    k.format_datetime("dddd dd.mm.yyyy hh:nn", NOW, lang)
    k.format_preview("dd/mm", NOW)
    for f in k.check(text, params, project):
        str(f), repr(f)
    for _, f in k.check_many([text, text], params=params):
        f.message
    # A stream that its own input refers to: a cycle that only the collector frees.
    holder = []

    def texts():
        yield text
        yield str(holder)

    holder.append(k.check_many(texts()))
    next(holder[0])
    try:
        k.format_datetime("d", NOW, lang=1036)
    except k.Error:
        pass
    try:
        k.edit_datetime(text)  # refused: nobody could answer it offscreen
    except k.Error:
        pass


def test_calls_keep_reference_counts_and_memory_stable(app):
    text = "Level @3v5.2@ m \U0001F600 @iNone@ @1k@ @"
    params = ["a", "b"]
    project = k.Project(texts={"MotorStates"}, groups=set())
    lang = "en"
    watched = (text, params, project, lang, NOW)
    # Warm up with the tracer on: caches, interned names, the string table and the tracer's own
    # tables fill in this first batch, so that the measured batch shows only what calls keep.
    tracemalloc.start()
    for _ in range(CALLS):
        one_round(text, params, project, lang)
    gc.collect()
    counts = [sys.getrefcount(o) for o in watched]
    before = tracemalloc.take_snapshot()
    rss_before = resident_bytes()
    for _ in range(CALLS):
        one_round(text, params, project, lang)
    gc.collect()
    after = tracemalloc.take_snapshot()
    rss_after = resident_bytes()
    tracemalloc.stop()
    assert [sys.getrefcount(o) for o in watched] == counts
    growth = sum(s.size_diff for s in after.compare_to(before, "filename"))
    # Keeping one result a call (a str of the preview, a Finding) would grow by 100 KiB or more;
    # Python's own caches (str.format's among them) hold a bounded few kilobytes that vary
    # from run to run.
    assert growth < 48 * 1024, after.compare_to(before, "lineno")[:5]
    # Memory outside Python's allocator (the library's strings, the findings' vectors).
    assert rss_after - rss_before < 2 * 1024 * 1024


def test_dialogs_opened_and_closed_leave_no_memory_behind(driver):
    from PyQt6.QtCore import Qt
    from PyQt6.QtTest import QTest
    from PyQt6.QtWidgets import QWidget

    font = k.Font("DejaVu Sans", 9)
    params = ("Tank1.Level", "Tank2.Level")

    def answer(dialog):
        # Every other dialog confirmed, so both ways out are measured.
        answer.count += 1
        button = "cmdOk" if answer.count % 2 else "cmdCancel"
        QTest.mouseClick(dialog.findChild(QWidget, button), Qt.MouseButton.LeftButton)

    answer.count = 0

    def one_dialog():
        driver.run(lambda: k.edit_indextext("Level @1v5.2@ m", params, font), answer)

    for _ in range(50):
        one_dialog()
    gc.collect()
    counts = [sys.getrefcount(o) for o in (font, params)]
    tracemalloc.start()
    before = tracemalloc.take_snapshot()
    rss_before = resident_bytes()
    for _ in range(CALLS):
        one_dialog()
    gc.collect()
    after = tracemalloc.take_snapshot()
    rss_after = resident_bytes()
    tracemalloc.stop()
    assert [sys.getrefcount(o) for o in (font, params)] == counts
    growth = sum(s.size_diff for s in after.compare_to(before, "filename"))
    assert growth < 48 * 1024, after.compare_to(before, "lineno")[:5]
    # A form kept a dialog would be tens of megabytes over 1,000 dialogs.
    assert rss_after - rss_before < 4 * 1024 * 1024

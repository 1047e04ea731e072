"""After a dialog opened from another one closes, a screen reader user hears where they are
again: the first dialog's title and the control that has the focus there.
Usage: nested_dialog_closes.py KRSDLG"""

import sys

import screenreader


def main():
    krsdlg = sys.argv[1]
    screenreader.tool_or_skip()
    with screenreader.Session(screenreader.temporary_workdir("nested")) as session:
        session.launch([krsdlg, "edit-indextext", "abc"])
        session.wait_for_speech(r"^abc selected\.$")
        mark = session.mark()
        # Tab to "Item hinzufügen" (the digit boxes and the check box come first) and press it.
        session.keys("Tab", "Tab", "Tab", "Tab")
        session.wait_for_speech(r"^Item hinzufügen push button\.$", mark)
        mark = session.mark()
        session.keys("space")
        session.wait_for_speech(r"^Korvana-Item auswählen dialog", mark)
        session.wait_for_speech(r"^Filter text\.$", mark)
        mark = session.mark()
        session.keys("Escape")
        since = mark + len(session.wait_for_speech(r"^Indextext bearbeiten dialog", mark)) - 1
        session.wait_for_speech(r"^Item hinzufügen push button\.$", since)
        session.keys("Escape")
        session.wait_for_exit()
    print("orca said: %r" % session.spoken())


if __name__ == "__main__":
    main()

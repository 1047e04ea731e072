"""Typing in the index text editor: once typing pauses, a screen reader user hears the new
preview. (How often depends on the pauses a loaded machine puts between the keys, so only the
last one is checked.)
Usage: preview_is_heard.py KRSDLG"""

import sys

import screenreader


def main():
    krsdlg = sys.argv[1]
    screenreader.tool_or_skip()
    with screenreader.Session(screenreader.temporary_workdir("preview")) as session:
        session.launch([krsdlg, "edit-indextext", "Wert"])
        session.wait_for_speech(r"^Wert selected\.$")
        mark = session.mark()
        session.keys("End")
        session.type(" hoch")
        session.wait_for_speech(r"Vorschau: Wert hoch\.?$", mark)
        session.keys("Escape")
        session.wait_for_exit()
    print("orca said: %r" % session.spoken())


if __name__ == "__main__":
    main()

"""The index text editor's findings for a keyboard and screen reader user: F8 takes the caret to
the next finding and its message is spoken; Shift+F8 goes back to the previous one.
Usage: finding_is_spoken.py KRSDLG"""

import sys

import screenreader

ODD_AT = r"Dieses „@“ hat kein Gegenstück"
LETTER = r"„k“ ist kein Formatbuchstabe"


def main():
    krsdlg = sys.argv[1]
    screenreader.tool_or_skip()
    with screenreader.Session(screenreader.temporary_workdir("finding")) as session:
        session.launch([krsdlg, "edit-indextext", "a @1k@ b @", "--params", "Water.pH"])
        session.wait_for_speech(r"2 Hinweise\.?$")
        for key, message in [("F8", LETTER), ("F8", ODD_AT), ("shift+F8", LETTER)]:
            mark = session.mark()
            session.keys(key)
            session.wait_for_speech(message, mark)
        session.keys("Escape")
        session.wait_for_exit()
    print("orca said: %r" % session.spoken())


if __name__ == "__main__":
    main()

"""A digit box is a spin button to a screen reader user: Tab announces it as one, saying "leer"
while it is empty, and each arrow key step is heard with the number it leaves, or "leer" when
stepping down to nothing.
Usage: digit_box_steps.py KRSDLG"""

import sys

import screenreader


def main():
    krsdlg = sys.argv[1]
    screenreader.tool_or_skip()
    with screenreader.Session(screenreader.temporary_workdir("digits")) as session:
        session.launch([krsdlg, "edit-indextext", "abc"])
        session.wait_for_speech(r"^abc selected\.$")
        mark = session.mark()
        session.keys("Tab")
        session.wait_for_speech(r"^Vorkommastellen leer spin button\.$", mark)
        for key, heard in [("Up", "1"), ("Up", "2"), ("Down", "1"), ("Down", "leer")]:
            mark = session.mark()
            session.keys(key)
            session.wait_for_speech(r"^notification %s\.$" % heard, mark)
        session.keys("Escape")
        session.wait_for_exit()
    print("orca said: %r" % session.spoken())


if __name__ == "__main__":
    main()

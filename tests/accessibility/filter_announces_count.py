"""A filter keystroke in a picker tells a screen reader user how many rows are left ("32 von 48")
and the chosen row only while it is the current one; it never reads a row that is not current.
Usage: filter_announces_count.py KRSDLG CASE (a row of the table below)."""

import re
import sys

import screenreader

# case: krsdlg arguments, text typed into the filter, what is heard after it, and what never is
CASES = {
    "nothing-chosen": (["select-item"], "p", r"32 von 48\.?$",
                       [r"Water\.", r"Gleitkomma", r"Ganzzahl"]),
    "chosen-row-passes": (["select-item", "Water.pH"], "p", r"32 von 48, Water\.pH\.?$", []),
    "indextexts": (["select-indextext"], "x", r"\d+ von 6\.?$", []),
}


def main():
    krsdlg, case = sys.argv[1], sys.argv[2]
    screenreader.tool_or_skip()
    arguments, typed, heard, never = CASES[case]
    with screenreader.Session(screenreader.temporary_workdir(case)) as session:
        session.launch([krsdlg, *arguments])
        session.wait_for_speech(r"^Filter text\.$")
        mark = session.mark()
        session.type(typed)
        session.wait_for_speech(heard, mark)
        # Tab moves on to the list: what the application said before that focus is all the
        # keystroke made it say.
        session.keys("Tab")
        spoken = session.wait_for_speech(r"^Liste\.$", mark)
        for pattern in never:
            assert not any(re.search(pattern, line) for line in spoken), \
                "a row that is not current was read: %r" % spoken
        session.keys("Escape")
        session.wait_for_exit()
    print("orca said: %r" % session.spoken())


if __name__ == "__main__":
    main()

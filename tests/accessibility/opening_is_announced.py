"""A dialog opened from a script is announced as a screen reader user needs it: orca speaks the
title, then the control that has the focus with its role and its text, without a key pressed.
Usage: opening_is_announced.py KRSDLG DIALOG (a row of the table below)."""

import sys

import screenreader

# dialog: krsdlg arguments, and what orca says on opening, in order
CASES = {
    "editor": (["edit-indextext", "abc @1@", "--params", "Water.pH"],
               [r"^Indextext bearbeiten dialog$", r"^Indextext text\.$", r"^abc @1@ selected\.$"]),
    "east-asian-editor": (["edit-indextext", "@1v5.2@", "--lcid", "1041"],
                          [r"^Indextext bearbeiten dialog$", r"^Indextext text\.$",
                           r"^@1v5\.2"]),
    "datetime-editor": (["edit-datetime", "dd.MM.yyyy"],
                        [r"^Datums-/Zeitformatierung bearbeiten dialog$",
                         r"^Formatierungstext text\.$", r"^dd\.MM\.yyyy\.$"]),
    "item-picker": (["select-item"],
                    [r"^Korvana-Item auswählen dialog", r"^Filter text\.$"]),
    "indextext-picker": (["select-indextext"],
                         [r"^Korvana-Indextext auswählen dialog", r"^Filter text\.$"]),
    "multiple-item-picker": (["multi-select"],
                             [r"^Korvana-Items auswählen dialog", r"^Filter text\.$"]),
}


def main():
    krsdlg, dialog = sys.argv[1], sys.argv[2]
    screenreader.tool_or_skip()
    arguments, expected = CASES[dialog]
    with screenreader.Session(screenreader.temporary_workdir(dialog)) as session:
        session.launch([krsdlg, *arguments])
        since = 0
        for pattern in expected:
            spoken = session.wait_for_speech(pattern, since)
            # Nothing else comes between: no other control, no key echo.
            assert len(spoken) == 1 or since == 0, "unexpected %r before %r" % (spoken, pattern)
            since += len(spoken)
        session.keys("Escape")
        assert session.wait_for_exit() == 1, "Esc cancels the dialog (exit 1)"
    print("orca said: %r" % session.spoken())


if __name__ == "__main__":
    main()

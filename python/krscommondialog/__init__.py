"""KRSCommonDialog for Python: the index text engines and the common dialogs.

Engines (no dialog, no display)::

    >>> import krscommondialog as k
    >>> k.preview("@1v5.2@")
    '00000.00'
    >>> [f.code for f in k.check("Level @3v5.2@ m", params=2)]
    ['item-number-beyond']

Dialogs: each function opens one modal dialog and returns its result on OK, None on Cancel::

    result = k.edit_indextext("Level @1v5.2@ m", params=["Tank1.Level"], parent=window)
    if result is not None:
        text, params = result

Standalone, the first dialog creates the QApplication it needs. Inside a PyQt6 application the
dialog is modal over the widget passed as `parent` and runs in that application's event loop;
the interpreter's lock is released meanwhile, so the host's timers and slots keep running.
Dialogs are opened from the thread that runs the application. Failures raise Error.
"""

import contextlib as _contextlib
import enum as _enum
import os as _os
from typing import NamedTuple as _NamedTuple

from . import _krscommondialog as _k
from ._krscommondialog import (  # noqa: F401 (the public names of the package)
    CO_E_DLLNOTFOUND,
    CTL_E_FILENOTFOUND,
    CTL_E_INVALIDPROPERTYVALUE,
    CTL_E_PATHFILEACCESSERROR,
    E_FAIL,
    E_INVALIDARG,
    E_NOTIMPL,
    E_OUTOFMEMORY,
    E_UNEXPECTED,
    REGDB_E_CLASSNOTREG,
    RPC_E_WRONG_THREAD,
    Error,
    Finding,
    Font,
    check,
    check_many,
    current_datetime,
    dialog_language,
    format_datetime,
    format_preview,
    item_datatype,
    preview,
    set_dialog_language,
)

__all__ = [
    "Error", "Finding", "Font", "IndexTextResult", "IndexTextType", "ItemType", "Language",
    "Project", "answered_by_code", "check", "check_many", "current_datetime", "dialog_language", "edit_datetime",
    "edit_indextext", "format_datetime", "format_preview", "item_datatype", "multi_select",
    "preview", "screenshot_of_next_dialog", "select_indextext", "select_item",
    "set_dialog_language",
]

# The package is where these live for help() and repr().
for _name in ("Error", "Finding", "Font", "check", "check_many", "current_datetime",
              "dialog_language", "format_datetime", "format_preview", "item_datatype",
              "preview", "set_dialog_language"):
    try:
        getattr(_k, _name).__module__ = __name__
    except (AttributeError, TypeError):
        pass
del _name

# The values come from the library's public enums (EItemType, EIndexTextType, Language).
ItemType = _enum.IntFlag("ItemType", _k._ITEM_TYPES, module=__name__)
ItemType.__doc__ = "Which items the item pickers list (a bit set; any int is accepted too)."
IndexTextType = _enum.IntEnum("IndexTextType", _k._INDEX_TEXT_TYPES, module=__name__)
IndexTextType.__doc__ = "What the index text picker offers (any int is accepted too)."
Language = _enum.IntEnum("Language", _k._LANGUAGES, module=__name__)
Language.__doc__ = "A language by its language id, for the engines' lang arguments."


class IndexTextResult(_NamedTuple):
    """What the index text editor returns on OK: the text and the parameter names."""

    text: str
    params: tuple


class Project(_NamedTuple):
    """The names of a project, for check(project=...): index texts and index groups."""

    texts: frozenset = frozenset()
    groups: frozenset = frozenset()


def _parent_address(parent):
    """The QWidget* of a PyQt6 widget, as an int (0 for None)."""
    if parent is None:
        return 0
    from PyQt6 import sip
    from PyQt6.QtWidgets import QWidget

    if not isinstance(parent, QWidget):
        raise TypeError(f"parent must be a PyQt6 QWidget or None, not {type(parent).__name__}")
    return sip.unwrapinstance(parent)


def _font(font):
    if font is None or isinstance(font, Font):
        return font
    if isinstance(font, tuple):
        return Font(*font)
    # A QFont (or anything that reads like one).
    if callable(getattr(font, "family", None)) and callable(getattr(font, "pointSizeF", None)):
        size = font.pointSizeF()
        converted = Font(font.family(), size if size > 0 else 8.0)
        converted.bold = bool(font.bold())
        converted.italic = bool(font.italic())
        converted.underline = bool(font.underline())
        converted.strikethrough = bool(font.strikeOut())
        return converted
    raise TypeError(f"font must be a Font, a (name, size) tuple, a QFont or None, "
                    f"not {type(font).__name__}")


def edit_indextext(text, params=(), font=None, parent=None, *, lcid=None):
    """Opens the index text editor on `text` and returns an IndexTextResult on OK, None on Cancel.

    text    the index text to edit
    params  the parameter list: a sequence of names, or one ";"-joined str
    font    the editor's font: a Font, a (name, size) tuple or a PyQt6 QFont; None: Sans Serif 8
    parent  a PyQt6 QWidget the dialog is modal over, or None
    lcid    the language id choosing the editor (the East Asian ones, 1028, 1041, 1042, 1054,
            2052, 2066, 3076 and 4100, get the East Asian editor); None: the dialog language

    The result's params are the names as the editor left them, as a tuple.
    Raises Error: RPC_E_WRONG_THREAD from another thread than the application's, E_FAIL without a
    display (or on a platform that shows no window, unless inside screenshot_of_next_dialog()).
    """
    result = _k._edit_indextext(text, params, _font(font), lcid, _parent_address(parent))
    return None if result is None else IndexTextResult(*result)


def edit_datetime(pattern="", parent=None):
    """Opens the date/time format editor on `pattern`: the edited pattern on OK, None on Cancel.

    parent is a PyQt6 QWidget the dialog is modal over, or None. Raises Error as edit_indextext.
    """
    return _k._edit_datetime(pattern, _parent_address(parent))


def select_item(name="", type=ItemType.ALL, parent=None):
    """Opens the item picker: the chosen item's name on OK, None on Cancel.

    name    the item selected first
    type    which items are listed: an ItemType (INTEGER, NUMERIC, ALL; a bit set) or an int
    parent  a PyQt6 QWidget the dialog is modal over, or None

    Raises Error as edit_indextext, and the project database's failures.
    """
    return _k._select_item(name, int(type), _parent_address(parent))


def select_indextext(name="", type=IndexTextType.TEXT, parent=None):
    """Opens the index text picker: the chosen name on OK, None on Cancel.

    type is an IndexTextType (TEXT, GROUP, PREFIX) or an int. Raises Error as select_item.
    """
    return _k._select_indextext(name, int(type), _parent_address(parent))


def multi_select(items=(), parent=None):
    """Opens the multiple item picker with `items` chosen: a tuple of names on OK, None on Cancel.

    items is a sequence of names or one ";"-joined str. Raises Error as select_item.
    """
    return _k._multi_select(items, _parent_address(parent))


@_contextlib.contextmanager
def screenshot_of_next_dialog(file):
    """Renders the next dialog into `file` instead of waiting for an answer.

    Inside the block, the next dialog opened is shown on Qt's offscreen platform, painted into
    `file` (PNG for .png or no suffix, JPEG for .jpg/.jpeg, BMP for .bmp) and closed as Cancel,
    so its function returns None::

        with krscommondialog.screenshot_of_next_dialog("editor.png"):
            krscommondialog.edit_datetime("dd.mm.yyyy")

    Must be entered before the process's QApplication exists, or while it runs offscreen.
    Raises Error: E_INVALIDARG for another suffix, CTL_E_PATHFILEACCESSERROR for a file that
    can't be written (both on entering), E_FAIL on leaving when no dialog was shown.
    """
    shot = _k._Screenshot(_os.fspath(file))
    try:
        yield
        shot.check()
    finally:
        shot.close()


@_contextlib.contextmanager
def answered_by_code():
    """Lets dialogs open on a platform that shows no window inside the block, for code that
    answers them itself: tests that drive the dialogs with PyQt6's QTest on the offscreen
    platform (from a QTimer callback, as the dialog runs the application's event loop)."""
    _k._allow_invisible_dialogs(True)
    try:
        yield
    finally:
        _k._allow_invisible_dialogs(False)

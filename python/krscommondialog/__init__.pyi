import contextlib
import datetime
import enum
import os
from typing import Iterable, Iterator, NamedTuple, Protocol, Sequence, Union

from PyQt6.QtGui import QFont
from PyQt6.QtWidgets import QWidget

E_NOTIMPL: int
E_FAIL: int
E_UNEXPECTED: int
E_OUTOFMEMORY: int
E_INVALIDARG: int
RPC_E_WRONG_THREAD: int
REGDB_E_CLASSNOTREG: int
CO_E_DLLNOTFOUND: int
CTL_E_FILENOTFOUND: int
CTL_E_PATHFILEACCESSERROR: int
CTL_E_INVALIDPROPERTYVALUE: int

class Error(Exception):
    """A failure of the library: the HRESULT (unsigned) and the library's description."""

    hresult: int
    description: str
    def __init__(self, hresult: int, description: str) -> None: ...

class ItemType(enum.IntFlag):
    INTEGER = 16
    NUMERIC = 32
    ALL = 256

class IndexTextType(enum.IntEnum):
    TEXT = 256
    GROUP = 16
    PREFIX = 64

class Language(enum.IntEnum):
    GERMAN = 1031
    ENGLISH = 1033

LanguageArg = Union[str, int, Language, None]
Moment = Union[datetime.datetime, datetime.date]

class Finding:
    """One finding of the checker; text[start:end] is what it covers."""

    @property
    def code(self) -> str: ...
    @property
    def severity(self) -> str: ...
    @property
    def start(self) -> int: ...
    @property
    def end(self) -> int: ...
    @property
    def limit(self) -> int: ...
    @property
    def message(self) -> str: ...

class _Names(Protocol):
    @property
    def texts(self) -> Iterable[str]: ...
    @property
    def groups(self) -> Iterable[str]: ...

class Project(NamedTuple):
    texts: frozenset[str] = ...
    groups: frozenset[str] = ...

class IndexTextResult(NamedTuple):
    text: str
    params: tuple[str, ...]

class Font:
    name: str
    size: float
    bold: bool
    italic: bool
    underline: bool
    strikethrough: bool
    weight: int
    def __init__(self, name: str = "Sans Serif", size: float = 8.0) -> None: ...

Params = Union[Sequence[str], str, int, None]

def preview(text: str, now: Moment | None = None) -> str:
    """The preview of an index text; date/time placeholders render `now` (None: the clock)."""

def format_datetime(pattern: str, at: Moment, lang: LanguageArg = None) -> str:
    """Renders `at` with the date/time `pattern` (names in `lang`, None: the dialog language)."""

def format_preview(pattern: str, now: Moment | None = None, lang: LanguageArg = None) -> str:
    """The date/time editor's preview of `pattern`: slashes show literally."""

def current_datetime() -> datetime.datetime:
    """The machine's local date and time to the second."""

def check(text: str, params: Params = None, project: _Names | str | None = None,
          lang: LanguageArg = None) -> list[Finding]:
    """The placeholders of `text` that render differently from what was written."""

def check_many(texts: Iterable[str], params: Params = None, project: _Names | str | None = None,
               lang: LanguageArg = None) -> Iterator[tuple[int, Finding]]:
    """check() over `texts`, streamed as (index, finding) pairs in input order."""

def edit_indextext(text: str, params: Sequence[str] | str = (),
                   font: Font | tuple[str, float] | QFont | None = None,
                   parent: QWidget | None = None, *, lcid: int | None = None
                   ) -> IndexTextResult | None:
    """The index text editor: the text and parameter names on OK, None on Cancel."""

def edit_datetime(pattern: str = "", parent: QWidget | None = None) -> str | None:
    """The date/time format editor: the pattern on OK, None on Cancel."""

def select_item(name: str = "", type: ItemType | int = ItemType.ALL,
                parent: QWidget | None = None) -> str | None:
    """The item picker: the chosen name on OK, None on Cancel."""

def select_indextext(name: str = "", type: IndexTextType | int = IndexTextType.TEXT,
                     parent: QWidget | None = None) -> str | None:
    """The index text picker: the chosen name on OK, None on Cancel."""

def multi_select(items: Sequence[str] | str = (),
                 parent: QWidget | None = None) -> tuple[str, ...] | None:
    """The multiple item picker: the chosen names on OK, None on Cancel."""

def item_datatype(name: str) -> int:
    """The data type code of the item `name`, without a dialog."""

def screenshot_of_next_dialog(file: str | os.PathLike[str]) -> contextlib.AbstractContextManager[None]:
    """Inside the block the next dialog is painted into `file` and closed as Cancel."""

def answered_by_code() -> contextlib.AbstractContextManager[None]:
    """Inside the block dialogs open on a platform that shows no window (for tests)."""

def set_dialog_language(lcid: int) -> None:
    """The dialogs and messages speak `lcid` (1031 or 1033) from now on."""

def dialog_language() -> int:
    """The configured dialog language: 1031 or 1033."""

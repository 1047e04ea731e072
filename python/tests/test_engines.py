"""The engines from Python: the C++ tests' tables run through the module, then what the binding
itself adds (code point positions, streaming, datetime, argument forms, errors)."""

import datetime
import itertools

import pytest

import krscommondialog as k
from cpptables import table

SUNDAY = datetime.datetime(2002, 4, 7, 9, 8, 7)

PREVIEW_CASES = table("tests/core/indextext/IndexTextTest.cpp", "kPreviewCases")
FORMAT_CASES = table("tests/core/datetime/DateTimeFormatTest.cpp", "kFormatCases")
CHECK_RULES = table("tests/core/indextext/IndexTextCheckTest.cpp", "kRules")
# The project of the C++ checker table.
PROJECT = k.Project(texts={"MotorStates", "Valve"}, groups={"AlarmGroup"})


def test_the_tables_were_read():
    # A reader that silently found nothing would pass every row below.
    assert len(PREVIEW_CASES) > 40 and len(FORMAT_CASES) > 20 and len(CHECK_RULES) > 25


@pytest.mark.parametrize("name,text,expected", PREVIEW_CASES, ids=[c[0] for c in PREVIEW_CASES])
def test_preview_table(name, text, expected):
    assert k.preview(text, SUNDAY) == expected


@pytest.mark.parametrize("name,moment,pattern,expected", FORMAT_CASES,
                         ids=[c[0] for c in FORMAT_CASES])
def test_format_datetime_table(name, moment, pattern, expected):
    at = SUNDAY if moment == "kSunday" else datetime.datetime(*moment)
    assert k.format_datetime(pattern, at, lang="de") == expected


def utf16_to_code_points(text, start, end):
    """The C++ table's 1-based inclusive UTF-16 range as a Python slice of `text`."""
    units = 0
    index = {}
    for i, c in enumerate(text):
        index[units] = i
        units += 2 if ord(c) > 0xFFFF else 1
    index[units] = len(text)
    return index[start - 1], index[end]


@pytest.mark.parametrize("name,text,context,expected", CHECK_RULES, ids=[c[0] for c in CHECK_RULES])
def test_check_table(name, text, context, expected):
    params = context[0] if context else None
    project = PROJECT if len(context) > 1 and context[1] == "true" else None
    found = [
        (f.code, f.severity, f.start, f.end) for f in k.check(text, params=params, project=project)
    ]
    severities = {"E": "error", "W": "warning"}
    assert found == [
        (code.kebab(), severities[severity], *utf16_to_code_points(text, s, e))
        for code, severity, s, e in expected
    ]


def test_positions_index_the_python_string():
    # Characters beyond the BMP are two UTF-16 units but one code point.
    text = "\U0001F600\U0001F600 @1k@ \U0001F600@"
    findings = k.check(text)
    assert [(f.code, text[f.start:f.end]) for f in findings] == [
        ("unknown-format-letter", "k"), ("unpaired-at", "@")]
    assert [k.preview(text)] == ["\U0001F600\U0001F600  \U0001F600@"]


@pytest.mark.parametrize("alphabet", ["ab\u00e9\u00b0", "a\u20ac\u00e9", "a\U0001F600\u00e9"],
                         ids=["latin-1", "bmp", "beyond-bmp"])
def test_texts_of_every_length_cross_unchanged(alphabet):
    # Each width of str the interpreter stores, at every length around the conversion's blocks.
    for n in range(40):
        text = (alphabet * 40)[:n] + "@"
        assert k.preview(text) == text
        assert [(f.start, f.end) for f in k.check(text)] == [(n, n + 1)]


def test_findings_read_well():
    (f,) = k.check("Level @3v5.2@ m", params=["a", "b"], lang="en")
    assert (f.code, f.severity, f.start, f.end, f.limit) == ("item-number-beyond", "error", 7, 8, 2)
    assert f.message == 'There is no parameter "3"; the list has 2 parameters.'
    assert str(f) == '[7:8] error: item-number-beyond: ' + f.message
    assert repr(f) == ("Finding(code='item-number-beyond', severity='error', start=7, end=8, "
                       "message='There is no parameter \"3\"; the list has 2 parameters.')")
    assert k.check("a@b")[0].severity == "warning"
    # The message follows the language asked for, else the dialog language (German here).
    assert k.check("@@")[0].message == "\u201E@@\u201C ist ein leerer Platzhalter und zeigt nichts an."
    assert k.check("@@", lang=1033)[0] == k.check("@@", lang="de")[0]


def test_messages_follow_the_dialog_language_as_set():
    assert k.dialog_language() == 1031
    try:
        k.set_dialog_language(1033)
        assert k.check("@@")[0].message == '"@@" is an empty placeholder and shows nothing.'
        assert k.format_datetime("dddd", SUNDAY) == "Sunday"
    finally:
        k.set_dialog_language(1031)
    assert k.check("@@")[0].message.startswith("\u201E@@\u201C")


@pytest.mark.parametrize("params,beyond", [
    (None, False), (2, True), (["a", "b"], True), ("a;b", True), ("", True), ((), True),
    ("a;b;c", False), (3, False),
])
def test_parameter_list_forms(params, beyond):
    codes = [f.code for f in k.check("@3v@", params=params)]
    assert codes == (["item-number-beyond"] if beyond else [])


def test_check_many_streams_in_input_order():
    texts = ["plain", "@@", "a@b @1k@", "@1v5.2@"]
    assert [(i, f.code) for i, f in k.check_many(texts)] == [
        (1, "empty-placeholder"), (2, "missing-item-number"), (2, "ignored-text"),
        (2, "unpaired-at")]
    # One text at a time: an endless generator is read only as far as the findings are taken.
    taken = []

    def endless():
        for n in itertools.count():
            taken.append(n)
            yield "@@" if n % 3 == 0 else "fine"

    first = list(itertools.islice(k.check_many(endless(), params=1), 3))
    assert [i for i, _ in first] == [0, 3, 6] and taken == list(range(7))
    # The arguments of check() apply to every text.
    assert [f.code for _, f in k.check_many(["@iMotorStates@", "@iNope@"], project=PROJECT)] == [
        "unknown-index-text"]


def test_check_many_agrees_with_check_across_widths():
    # One stream mixing each width of str, long texts before short ones: what a text leaves in
    # the stream's buffer never shows in the next one's findings or positions.
    texts = [
        "Tank \u00d8 @2f4.2@ \u00b0C @1k@ " * 3, "\u00e9@", "Pump \u20ac @1h4@ @@ " * 3,
        "\u20ac@", "\U0001F600 @1v5 m@ \U0001F600 @i@ " * 3, "\U0001F600@", "@0v5@", "", "a@b",
        "\ud800 @@",
    ]
    def seen(i, f):
        return i, f.code, f.start, f.end, f.limit, f.message

    expected = [seen(i, f) for i, t in enumerate(texts) for f in k.check(t, lang="en")]
    for name, source in {"list": texts, "tuple": tuple(texts), "generator": iter(texts)}.items():
        assert [seen(i, f) for i, f in k.check_many(source, lang="en")] == expected, name
    # Short texts before long ones.
    found = [seen(len(texts) - 1 - i, f) for i, f in k.check_many(texts[::-1], lang="en")]
    assert sorted(found) == sorted(expected)


def test_check_many_pairs_stay_as_handed_out():
    texts = ["@@ @@", "a@b", "@1k@ @@"]
    # Pairs let go of and pairs kept, in turn: a kept pair, and the finding of one let go of, keep
    # what they held.
    kept_pairs, kept_findings = [], []
    for n, pair in enumerate(k.check_many(texts)):
        if n % 2:
            kept_pairs.append(pair)
        kept_findings.append(pair[1])
        del pair
    assert [(i, f.code) for i, f in kept_pairs] == [(0, "empty-placeholder"),
                                                    (2, "unknown-format-letter")]
    assert [(f.code, f.start) for f in kept_findings] == [
        ("empty-placeholder", 0), ("empty-placeholder", 3), ("unpaired-at", 1),
        ("unknown-format-letter", 2), ("empty-placeholder", 5)]
    # A list read as it is when each text is reached, as iterating over it reads it.
    growing = ["@@"]
    seen = []
    for i, _ in k.check_many(growing):
        seen.append(i)
        if len(growing) < 4:
            growing.append("@@")
    assert seen == [0, 1, 2, 3]
    shrinking = ["@@", "@@", "@@"]
    seen = []
    for i, _ in k.check_many(shrinking):
        seen.append(i)
        shrinking.clear()
    assert seen == [0]


def test_check_many_reports_a_bad_item_and_a_failing_iterable():
    stream = k.check_many(["@@", 5])
    assert next(stream)[0] == 0
    with pytest.raises(TypeError, match="text must be str, not int"):
        next(stream)

    def failing():
        yield "@@"
        raise KeyError("source")

    with pytest.raises(KeyError):
        list(k.check_many(failing()))


def test_moments_in_and_out():
    # An aware moment is shown in local time; a date is its midnight; a naive one as it is.
    aware = SUNDAY.astimezone(datetime.timezone(datetime.timedelta(hours=5)))
    assert k.format_datetime("dd.mm.yyyy hh:nn:ss", aware) == "07.04.2002 09:08:07"
    assert k.format_datetime("hh:nn", datetime.date(2002, 4, 7)) == "00:00"
    assert k.format_preview("dd/mm/yyyy hh:nn AM/PM", SUNDAY) == "07/04/2002 09:08 AM/PM"
    assert k.format_datetime("dddd", SUNDAY, lang=k.Language.ENGLISH) == "Sunday"
    now = k.current_datetime()
    assert isinstance(now, datetime.datetime) and now.microsecond == 0
    assert abs(now - datetime.datetime.now()) < datetime.timedelta(minutes=5)


@pytest.mark.parametrize("call,error", [
    (lambda: k.preview(b"@@"), "text must be str, not bytes"),
    (lambda: k.preview("@a@", now="2002-04-07"), "now must be a datetime.datetime or None"),
    (lambda: k.format_datetime("dd", None), "at must be a datetime.datetime, not None"),
    (lambda: k.check("x", project="xy".split()), "'list' object has no attribute 'texts'"),
])
def test_wrong_types_are_type_errors(call, error):
    with pytest.raises((TypeError, AttributeError), match=error):
        call()


@pytest.mark.parametrize("call,hresult", [
    (lambda: k.format_datetime("d", SUNDAY, lang=1036), k.E_INVALIDARG),
    (lambda: k.format_preview("d", SUNDAY, lang="fr"), k.E_INVALIDARG),
    (lambda: k.check("@@", lang=1041), k.E_INVALIDARG),
    (lambda: k.set_dialog_language(1036), k.E_INVALIDARG),
    (lambda: k.check("@iX@", project="/nonexistent/project.db"), k.CTL_E_FILENOTFOUND),
    (lambda: k.Font("DejaVu Sans", 0), k.CTL_E_INVALIDPROPERTYVALUE),
    (lambda: setattr(k.Font(), "weight", 1001), k.CTL_E_INVALIDPROPERTYVALUE),
    # 2,400 placeholders of the longest rendering: beyond what a preview may hold.
    (lambda: k.preview("@v32767.32767@" * 2400), k.E_OUTOFMEMORY),
])
def test_library_failures_raise_error(call, hresult):
    with pytest.raises(k.Error) as caught:
        call()
    assert caught.value.hresult == hresult
    assert caught.value.description and f"0x{hresult:08X}" in str(caught.value)


def test_the_package_documentation_examples_hold():
    import doctest

    assert doctest.testmod(k).failed == 0

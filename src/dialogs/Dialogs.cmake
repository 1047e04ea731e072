# The dialogs behind Global, as krsdlg and the help know them (read by cmake/KrsDialogTable.cmake,
# which makes the help contents, the help resources, the help window's topics, krsdlg's dialog
# commands and their man page section and completion from it). The README's "Adding a dialog"
# lists what a new dialog needs besides its lines here.

# krsdlg's commands that call a Global method, in the order of `krsdlg --help` and the man page.
# OPTIONS are the option bits of tools/krsdlg/CommandLine.cpp (kDialog: what every dialog
# command takes); POSITIONAL the least and the most arguments besides the options, named by
# SUBJECT in messages; MAN the command's text in the man page (roff), after its usage line.
krs_dialog_command(EditIndextext
    COMMAND edit-indextext
    USAGE "edit-indextext [TEXT] [--params NAMES] [--lcid N] [--font FACE[,POINTS]]"
    DOES "the index text editor; on OK prints the text, then the parameter names joined by \";\", each on its own line"
    OPTIONS kDialog kParams kLcid kFont
    POSITIONAL 0 1
    SUBJECT TEXT
    MAN [=[The index text editor. On OK prints the text, then the ";"-joined parameter names, each on its
own line.
.B \-\-params
gives the parameter item names, separated by ";".
.B \-\-lcid
is the locale id of the text (default: the dialog language); the East Asian locale ids 1028,
1041, 1042, 1054, 2052, 2066, 3076 and 4100 open the plain Unicode editor.
.B \-\-font
is the font of the text and its preview (default: Sans Serif, 8 points).]=])

krs_dialog_command(EditDateTime
    COMMAND edit-datetime
    USAGE "edit-datetime [PATTERN]"
    DOES "the date/time format editor; on OK prints the pattern"
    OPTIONS kDialog
    POSITIONAL 0 1
    SUBJECT PATTERN
    MAN [=[The date/time format editor. On OK prints the pattern.]=])

krs_dialog_command(SelectItem
    COMMAND select-item
    USAGE "select-item [NAME] [--type integer|numeric|all|N]"
    DOES "the item picker; on OK prints the item name"
    OPTIONS kDialog kItemType
    POSITIONAL 0 1
    SUBJECT NAME
    MAN [=[The item picker, starting on NAME. On OK prints the item name. TYPE is integer (16), numeric
(32), all (256, the default) or any 32-bit number.]=])

krs_dialog_command(SelectIndextext
    COMMAND select-indextext
    USAGE "select-indextext [NAME] [--type text|group|prefix|N]"
    DOES "the index text picker; on OK prints the name"
    OPTIONS kDialog kTextType
    POSITIONAL 0 1
    SUBJECT NAME
    MAN [=[The index text picker, starting on NAME. On OK prints the name. TYPE is text (256, the
default), group (16), prefix (64) or any 32-bit number.]=])

krs_dialog_command(MultiSelect
    COMMAND multi-select
    USAGE "multi-select [--items NAMES]"
    DOES "the multiple item picker; on OK prints the chosen names, one a line"
    OPTIONS kDialog kItems
    POSITIONAL 0 0
    MAN [=[The multiple item picker, starting with the ";"-separated NAMES chosen. On OK prints the chosen
names, one a line.]=])

krs_dialog_command(ItemDataType
    COMMAND item-datatype
    USAGE "item-datatype NAME"
    DOES "prints the data type code of an item, no window"
    OPTIONS kJson
    POSITIONAL 1 1
    SUBJECT NAME
    MAN [=[Prints the data type code of the item (2 16-bit integer, 3 32-bit integer, 4 single, 5 double,
8 string, 11 Boolean, 17, 18 and 19 unsigned 8-, 16- and 32-bit integers); 0 for an item the
project does not have. Opens no window and needs no display.]=])

# The help pages of the dialog forms (src/forms/help/<lang>/FORM.html), in the order of the
# contents, with the help context ids that open them. A help context id that several pages list
# opens the page of the form that asks for it, and from any other form the first page listing it.
# Titles and summaries are HTML text.
krs_help_page(FEditIndextext
    HELP 10014
    DE "Indextext bearbeiten"
       "Indextexte mit Platzhaltern für Prozesswerte, Indextexte und Datum/Uhrzeit"
    EN "Edit Index Text"
       "index texts with placeholders for process values, index texts and date/time")
krs_help_section(FEditIndextext parameters
    HELP 20055
    DE "Die Parameterliste des Indextext-Editors"
    EN "The parameter list of the index text editor")
krs_help_page(FEditDateTimeText
    HELP 10014
    DE "Datums-/Zeitformatierung bearbeiten" "Muster für Datum und Uhrzeit"
    EN "Edit date/time formatting" "patterns for date and time")
krs_help_page(FEditFarEast
    HELP 10014
    DE "Indextext bearbeiten (ostasiatische Sprachen)"
    EN "Edit Index Text (East Asian languages)")
krs_help_page(FItemSelect
    DE "Korvana-Item auswählen"
    EN "Select Korvana Item")
krs_help_page(FIndextextSelect
    DE "Indextext auswählen"
    EN "Select index text")
krs_help_page(FMultiSelectItems
    HELP 100011
    DE "Korvana-Items auswählen"
    EN "Select Korvana Items")

#!/usr/bin/env bash
# Vim's quickfix (:cfile) and Emacs's next-error, with the settings the man page gives, put the
# cursor on the first character of each finding of krsdlg check, and take its type (error or
# warning): for wide characters, a tab and characters of several bytes before it, with the
# default display columns and (Vim) with --column-unit=byte. Skipped (77) without either editor.
# Usage: EditorsJumpToFindings.sh KRSDLG MAN_PAGE FIXTURE
set -euo pipefail
krsdlg=$1
manual=$2
fixture=$3
have_vim=$(command -v vim || true)
have_emacs=$(command -v emacs || true)
[ -n "$have_vim" ] || [ -n "$have_emacs" ] || { echo "neither vim nor emacs installed"; exit 77; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cp "$fixture" "$scratch/texts.txt"
cd "$scratch"
export KORVANA_REGISTRY="$scratch/registry.reg"
# The character each finding starts on, and its type.
expected=$'k e\nk e\n. w\n@ w'

# The settings as the man page prints them (roff writes a backslash as \e).
errorformat=$(sed -n 's/^set errorformat=//p' "$manual" | sed 's/\\e/\\/g')
[ -n "$errorformat" ] || { echo "no errorformat in $manual"; exit 1; }
sed -n "/^(add-to-list 'compilation-error-regexp-alist 'krsdlg)/,/(5 \\. nil)))/p" "$manual" |
    sed 's/\\e/\\/g' >emacs-settings.el
[ -s emacs-settings.el ] || { echo "no compilation-error-regexp-alist entry in $manual"; exit 1; }

failures=0
compare() {
    if [ "$2" != "$expected" ]; then
        echo "$1 lands on:"
        echo "$2"
        echo "expected:"
        echo "$expected"
        failures=1
    fi
}

if [ -n "$have_vim" ]; then
    for unit in display byte; do
        format=$errorformat
        [ "$unit" = byte ] && format=${format//%v/%c}
        "$krsdlg" check --no-project --lang en --column-unit="$unit" texts.txt >errors.txt ||
            [ $? -eq 1 ]
        # The texts are UTF-8 whatever the locale of the test.
        cat >jump.vim <<VIM
set encoding=utf-8 fileencodings=utf-8
set errorformat=${format}
cfile errors.txt
let out = []
for i in range(1, len(getqflist()))
  execute 'cc' i
  call add(out, matchstr(getline('.'), '\\%' . col('.') . 'c.') . ' ' . getqflist()[i-1].type)
endfor
call writefile(out, 'vim.out')
qa!
VIM
        rm -f vim.out
        vim -es -N -u NONE -i NONE -S jump.vim </dev/null || true
        compare "vim with --column-unit=$unit" "$(cat vim.out 2>/dev/null)"
    done
fi

if [ -n "$have_emacs" ]; then
    "$krsdlg" check --no-project --lang en texts.txt >errors.txt || [ $? -eq 1 ]
    cat >jump.el <<'ELISP'
(require 'compile)
(set-language-environment "UTF-8")
(load (expand-file-name "emacs-settings.el"))
(setq compilation-skip-threshold 0)
(let ((out '()))
  (with-current-buffer (find-file-noselect "errors.txt")
    ;; A first line that is no finding, so that next-error takes the first finding too.
    (goto-char (point-min))
    (insert "\n")
    (compilation-mode)
    (goto-char (point-min))
    (condition-case nil
        (while t
          (compilation-next-error 1)
          (let ((type (compilation--message->type
                       (get-text-property (point) 'compilation-message))))
            (save-window-excursion
              (compile-goto-error)
              (push (format "%c %s" (char-after) (if (= type 2) "e" "w")) out))))
      (error nil)))
  (with-temp-file "emacs.out"
    (insert (mapconcat #'identity (nreverse out) "\n"))))
ELISP
    rm -f emacs.out
    emacs --batch -Q -l jump.el >/dev/null 2>&1 || true
    compare "emacs" "$(cat emacs.out 2>/dev/null)"
fi
exit $failures

#!/usr/bin/python3
"""A PyQt6 configuration tool's use of krscommondialog: a screen text, its parameters and a
preview; the button opens the index text editor modally over the window and writes the edited
text and parameters back.

From the build tree:  PYTHONPATH=build/python /usr/bin/python3 examples/python/host.py
Installed (python3-krscommondialog):  /usr/bin/python3 examples/python/host.py
"""

import sys

from PyQt6.QtWidgets import (QApplication, QFormLayout, QLabel, QLineEdit, QMessageBox,
                             QPushButton, QWidget)

import krscommondialog


class HostWindow(QWidget):
    def __init__(self):
        super().__init__()
        self.setObjectName("HostWindow")
        self.setWindowTitle("Screen text")
        self.text = QLineEdit("Level @1v5.2@ m", self)
        self.text.setObjectName("txtText")
        self.params = QLineEdit("Tank1.Level", self)
        self.params.setObjectName("txtParams")
        self.preview = QLabel(self)
        self.preview.setObjectName("lblPreview")
        self.edit = QPushButton("&Edit text...", self)
        self.edit.setObjectName("cmdEdit")
        layout = QFormLayout(self)
        layout.addRow("Index &text:", self.text)
        layout.addRow("&Parameters:", self.params)
        layout.addRow("Preview:", self.preview)
        layout.addRow(self.edit)
        self.edit.clicked.connect(self.edit_text)
        self.text.textChanged.connect(self.show_preview)
        self.show_preview()
        self.resize(480, 160)

    def show_preview(self):
        try:
            self.preview.setText(krscommondialog.preview(self.text.text()))
        except krscommondialog.Error as e:
            self.preview.setText(e.description)

    def edit_text(self):
        params = [p for p in self.params.text().split(";") if p]
        try:
            # Modal over this window; the window's event loop keeps running meanwhile.
            result = krscommondialog.edit_indextext(self.text.text(), params, font=self.font(),
                                                    parent=self)
        except krscommondialog.Error as e:
            QMessageBox.warning(self, self.windowTitle(), str(e))
            return
        if result is None:  # Cancel
            return
        self.text.setText(result.text)
        self.params.setText(";".join(result.params))


def main():
    app = QApplication(sys.argv)
    window = HostWindow()
    window.show()
    return app.exec()


if __name__ == "__main__":
    sys.exit(main())

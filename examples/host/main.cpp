// A small configuration tool: a table of index texts edited with the library's dialogs.
#include "HostWindow.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    // The host owns the application; the library's dialogs run in it.
    QApplication app(argc, argv);
    HostWindow window;
    window.show();
    return app.exec();
}

// Prints "<width>x<height> <distinct colours>" of a picture, so that a test can tell a painted
// dialog from a blank or unreadable file. Exit code 2 when the file is not a readable picture.
#include <QImage>

#include <cstdio>
#include <unordered_set>

int main(int argc, char* argv[]) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: krs_image_colours FILE\n");
        return 2;
    }
    const QImage image =
        QImage(QString::fromLocal8Bit(argv[1])).convertToFormat(QImage::Format_RGB32);
    if (image.isNull()) {
        std::fprintf(stderr, "krs_image_colours: cannot read %s\n", argv[1]);
        return 2;
    }
    std::unordered_set<QRgb> colours;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        colours.insert(line, line + image.width());
    }
    std::printf("%dx%d %zu\n", image.width(), image.height(), colours.size());
    return 0;
}

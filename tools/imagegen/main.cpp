// Writes the launcher's artwork into a folder (the repository keeps the result in
// launcher/resources/images, compiled in under ":/images/launcher/").
#include "artwork.h"

#include <QDir>
#include <QGuiApplication>
#include <QTextStream>

#include <cstdio>

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.size() != 2) {
        std::fprintf(stderr, "usage: korvane-imagegen <output folder>\n");
        return 2;
    }
    QDir output(arguments.at(1));
    if (!output.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(arguments.at(1)));
        return 1;
    }

    QTextStream out(stdout);
    for (const imagegen::TArtwork& artwork : imagegen::launcherArtwork()) {
        const QImage image = artwork.draw();
        const QString path = output.filePath(artwork.fileName);
        const bool jpeg = artwork.fileName.endsWith(QLatin1String(".jpg"));
        const bool saved =
            jpeg ? image.convertToFormat(QImage::Format_RGB32).save(path, "JPG", 88) : image.save(path, "PNG");
        if (!saved) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
        out << artwork.fileName << ' ' << image.width() << 'x' << image.height() << '\n';
    }
    return 0;
}

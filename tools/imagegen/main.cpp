// Writes the launcher's artwork into a folder (the repository keeps the result in
// launcher/resources/images, compiled in under ":/images/launcher/"): every
// image at its size and again at twice its density as "<name>@2x.<suffix>",
// which Qt loads in its place on screens scaled to 150 % and more.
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
    for (const int scale : {1, 2}) {
        imagegen::setArtworkScale(scale);
        for (const imagegen::TArtwork& artwork : imagegen::launcherArtwork()) {
            const QImage image = artwork.draw();
            QString fileName = artwork.fileName;
            if (scale != 1) {
                fileName.insert(fileName.lastIndexOf(QLatin1Char('.')), QStringLiteral("@%1x").arg(scale));
            }
            const QString path = output.filePath(fileName);
            const bool jpeg = fileName.endsWith(QLatin1String(".jpg"));
            const bool saved =
                jpeg ? image.convertToFormat(QImage::Format_RGB32).save(path, "JPG", 88) : image.save(path, "PNG");
            if (!saved) {
                std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
                return 1;
            }
            out << fileName << ' ' << image.width() << 'x' << image.height() << '\n';
        }
    }
    return 0;
}

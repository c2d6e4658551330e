// korvane-survey: prints this machine's hardware survey document, or posts it
// to a survey endpoint exactly as the launcher does and reports the answer.
//
//     korvane-survey                          # print the document
//     korvane-survey --post http://127.0.0.1:8080/survey

#include "systemsurvey/systemsurveyasjsondocumentcreator.h"
#include "systemsurvey/systemsurveycreator.h"
#include "systemsurvey/systemsurveytojsonconverter.h"
#include "systemsurvey/systemsurveyuploader.h"
#include "systemsurvey/systemsurveyvalueretriever.h"

#include <QCommandLineParser>
#include <QFutureWatcher>
#include <QGuiApplication>
#include <QTextStream>

#include <cstdio>

using namespace systemsurvey;

// Runs in one of two modes chosen by --post. Without it, the survey document is built in the
// background and printed indented when its future finishes. With it, an uploader is started for
// the given URL, each posted document is printed compactly, and the outcome sets the exit code.
// Both modes deliver their results only once the event loop runs, and they end it through quit.
int main(int argc, char* argv[])
{
    QGuiApplication application(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Shows or posts the hardware survey of this machine."));
    parser.addHelpOption();
    const QCommandLineOption postOption(QStringLiteral("post"), QStringLiteral("Post the survey to <url>."),
                                        QStringLiteral("url"));
    parser.addOption(postOption);
    parser.process(application);

    QTextStream out(stdout);
    if (!parser.isSet(postOption)) {
        const TSystemSurveyAsJsonDocumentCreator creator(
            std::make_shared<TSystemSurveyCreator>(createPlatformValueRetriever()),
            std::make_shared<TSystemSurveyToJsonConverter>());
        // The watcher is connected before the future is set, so a survey that finishes at once
        // still reaches the handler.
        QFutureWatcher<QJsonDocument> watcher;
        QObject::connect(&watcher, &QFutureWatcher<QJsonDocument>::finished, &application, [&] {
            out << watcher.result().toJson(QJsonDocument::Indented);
            application.quit();
        });
        watcher.setFuture(creator.createInBackground());
        // quit leaves exec returning 0, which becomes this mode's exit status.
        return application.exec();
    }

    const auto uploader = TSystemSurveyUploader::submit(QUrl(parser.value(postOption)));
    // A null uploader means submit refused the URL. Exit status 2 keeps that apart from the 1 of a
    // post that was not accepted.
    if (!uploader) {
        std::fprintf(stderr, "Not an http(s) URL: %s\n", qPrintable(parser.value(postOption)));
        return 2;
    }
    QObject::connect(uploader.get(), &TSystemSurveyUploader::surveyPosted, &application,
                     [&](const QJsonDocument& document) { out << document.toJson(QJsonDocument::Compact) << "\n"; });
    // Stays 1 unless finished reports success, so leaving the loop any other way counts as
    // failure.
    int exitCode = 1;
    QObject::connect(uploader.get(), &TSystemSurveyUploader::finished, &application, [&](bool success) {
        out << (success ? "accepted" : "not accepted: " + uploader->getErrorMessage()) << "\n";
        exitCode = success ? 0 : 1;
        application.quit();
    });
    // exec's own result is ignored; the exit code comes from the finished handler.
    application.exec();
    return exitCode;
}

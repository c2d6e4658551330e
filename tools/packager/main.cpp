// korvane-packager: publishes game versions as manifests and chunks, shows how
// a file is cut, predicts what an update costs players, writes the launcher
// configuration document and makes the sample game package.

#include "chunklisting.h"
#include "chunkprune.h"
#include "configurationwriter.h"
#include "originupload.h"
#include "packagepublisher.h"
#include "packagingerror.h"
#include "patchcost.h"
#include "releaserollback.h"
#include "releasesigning.h"
#include "samplepackage.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QUrl>

#include <cstdio>
#include <exception>
#include <optional>
#include <unistd.h>

using namespace korvane::packaging;

namespace {

// Exit status for command-line mistakes: no command, an unknown command, a parse error, a wrong
// number of arguments or a missing required option. Failures during the work itself leave main
// with 1 instead, so scripts can tell the two apart; --help exits with 0.
constexpr int EXIT_USAGE = 2;

// Printed to stdout with exit status 0 for --help or -h, and to stderr with EXIT_USAGE when no
// command or an unknown one is given. The raw string literal keeps the layout exactly as written,
// so indentation here is what users see.
const char* const USAGE = R"(Usage: korvane-packager <command> [options]

Commands:
  publish <source directory> <output directory>
        Publishes the directory as a package: chunks into <output>/chunks,
        then package.json (and assets.json with --assets).
  chunks <file>
        Prints the file's chunks, one per line: offset length sha256.
  patch-cost <previous package.json> <new package.json>
        What a player who has the previous version downloads to update, and
        what a fresh install downloads.
  configuration <description.json> <output file>
        Writes the launcher configuration document from a description,
        pinning the manifests published beside it by SHA-256 (publish the
        packages first); --expires-in <days> makes a signed one expire.
        --mirror <url> (repeatable) lists content servers holding a copy of
        the configuration's folder, tried in order; --mirror-for
        <package>=<url> adds one for a single package's builds.
  sample-package <sample client executable> <output directory>
        Makes and publishes the sample game package around the sample client.
  keygen <private key file>
        Makes an Ed25519 signing key: writes the private key (owner-only) and
        prints the public key for the launcher's settings ([SIGNING] publicKeys).

  upload <published folder> --to <URL>
        Puts the folder on a WebDAV origin: chunks first, then the manifests
        once every chunk they name is there, the configuration documents
        last; skips chunks the origin holds already, so it resumes.
  rollback <configuration document> --package <name> --to <version>
        Points the package back at an earlier release still published and
        writes the document again with a higher serial (and signature).
  prune <published folder> --keep <N> --grace <days> [--dry-run] [--origin <URL>]
        Deletes chunks that none of the last N releases of any package nor
        any configuration names, once unreferenced for the grace period.

  sign <file>... --signing-key <private key file>
        Writes "<file>.sig" and "<file>.gz" beside each file, for documents
        published before (a configuration document signed this way keeps its
        serial).

publish, configuration and sample-package sign what they write with
--signing-key <private key file>: each document gets "<name>.sig" beside it.
Every manifest and configuration document gets "<name>.gz" beside it, its
gzip copy for servers that send precompressed files (nginx: gzip_static).

Run korvane-packager <command> --help for the options of a command.
)";

// Every message goes to stderr with the program name in front, so stdout carries only a command's
// real output (chunk lists, the public key, reports) and can be piped or captured on its own.
void printError(const QString& message)
{
    std::fprintf(stderr, "korvane-packager: %s\n", qPrintable(message));
}

// Binary mebibytes with one decimal. The value is turned into a double before dividing, so
// fractions survive: 1572864 bytes gives "1.5 MiB", where integer division would give 1.
QString megabytes(quint64 bytes)
{
    return QString::number(static_cast<double>(bytes) / (1024.0 * 1024.0), 'f', 1) + QStringLiteral(" MiB");
}

// When cost.exact is false the counts are upper bounds only, so the line gains "at most " before
// the counts and an explanation after them. An exact cost prints as "update: 12 chunks, 3145728
// bytes (3.0 MiB) in 4 files".
void printCost(const QString& title, const TPatchCost& cost)
{
    std::printf("%s: %s%d chunks, %llu bytes (%s) in %d files%s\n", qPrintable(title), cost.exact ? "" : "at most ",
                cost.chunkCount, static_cast<unsigned long long>(cost.packedBytes),
                qPrintable(megabytes(cost.packedBytes)), cost.changedFiles,
                cost.exact ? "" : " (the versions were cut at different chunk averages)");
}

// Long publishes report how far they are: on a terminal twice a second in
// one line rewritten in place, in a log every ten seconds.
class TProgressPrinter
{
public:
    // Throttles reports. The first call starts the timer and prints at once; later calls print
    // only after the interval has passed or once processed reaches total. The second condition
    // means the final 100% line is never swallowed by the throttle. The mutex serialises callers,
    // so concurrent calls cannot interleave timer checks or half-written lines.
    void operator()(quint64 processed, quint64 total)
    {
        QMutexLocker locker(&m_mutex);
        // An unstarted timer marks the first report. Starting it and falling through prints a line
        // immediately, which is also what tells finish() that something was printed.
        if (!m_timer.isValid()) {
            m_timer.start();
        } else if (m_timer.elapsed() < (m_terminal ? 500 : 10000) && processed < total) {
            return;
        }
        // Restarting here measures the next interval from this print, not from the previous call.
        m_timer.restart();
        // A total of 0 would divide by zero, so it counts as complete. Otherwise the percentage is
        // truncated: 300 of 1200 bytes gives 25, and 1199 of 1200 gives 99, not 100.
        const int percent = total == 0 ? 100 : static_cast<int>(processed * 100 / total);
        // On a terminal the leading carriage return moves back to the line's start so each report
        // overwrites the last, with no newline. In a log each report is its own line ending in a
        // newline.
        std::fprintf(stderr, "%spublishing: %s of %s (%d%%)%s", m_terminal ? "\r" : "",
                     qPrintable(megabytes(processed)), qPrintable(megabytes(total)), percent, m_terminal ? "" : "\n");
        // Flushing makes the rewritten terminal line, which never ends in a newline, appear right
        // away.
        std::fflush(stderr);
    }
    // Ends the rewritten terminal line so the report printed next starts on a line of its own.
    // Nothing is printed when no progress line was ever written, as with --quiet where the printer
    // is never called, or in a log where every line already ended.
    void finish()
    {
        if (m_terminal && m_timer.isValid()) {
            std::fprintf(stderr, "\n");
        }
    }

private:
    QMutex m_mutex;
    QElapsedTimer m_timer;
    // Decided once at construction from whether stderr's descriptor is a terminal; redirecting
    // stderr to a file switches to log mode.
    const bool m_terminal = isatty(fileno(stderr)) != 0;
};

// Only checks that the text is an unsigned decimal number; no range is checked here. runPublish
// checks the launchers' usable range itself, while runChunks passes any parsed value straight to
// the chunker.
unsigned long parseAverage(const QString& text)
{
    bool valid = false;
    const qulonglong value = text.toULongLong(&valid);
    if (!valid) {
        throw TPackagingError(QStringLiteral("Average '%1' is not a number of bytes.").arg(text));
    }
    return static_cast<unsigned long>(value);
}

// what names the option in the error, e.g. "Level 'x' is not a whole number." No bounds are
// applied, so ranges for level, minimum saving, jobs and keep are left to whatever consumes the
// value.
int parseInteger(const QString& text, const QString& what)
{
    bool valid = false;
    const int value = text.toInt(&valid);
    if (!valid) {
        throw TPackagingError(QStringLiteral("%1 '%2' is not a whole number.").arg(what, text));
    }
    return value;
}

// Parses a command's own arguments; exits on --help or a usage error.
void parseCommand(QCommandLineParser& parser, const QStringList& arguments, const QStringList& positionalNames)
{
    // Added here so every command parsed through this function accepts --help without declaring it
    // itself.
    parser.addHelpOption();
    for (const QString& name : positionalNames) {
        parser.addPositionalArgument(name, QString());
    }
    // parse() rather than process(), so errors get the program-name prefix from printError and the
    // usage exit status instead of Qt's own handling.
    if (!parser.parse(arguments)) {
        printError(parser.errorText());
        std::exit(EXIT_USAGE);
    }
    if (parser.isSet(QStringLiteral("help"))) {
        // QCommandLineParser::showHelp prints the command's options and ends the process with the
        // given status, so nothing after this runs for --help.
        parser.showHelp(0);
    }
    // The count must match exactly: too few and too many positionals are both refused. For publish
    // the message reads "expected: source output (see --help)".
    if (parser.positionalArguments().size() != positionalNames.size()) {
        printError(QStringLiteral("expected: %1 (see --help)").arg(positionalNames.join(QLatin1Char(' '))));
        std::exit(EXIT_USAGE);
    }
}

// Built anew for each call because every command's parser needs its own option object. publish,
// configuration, sample-package, sign and rollback all share this name and description.
QCommandLineOption signingKeyOption()
{
    return QCommandLineOption(QStringLiteral("signing-key"),
                              QStringLiteral("Private key (from keygen) to sign the written documents with."),
                              QStringLiteral("file"));
}

// An absent or empty --signing-key yields an empty QByteArray, which the callees receive as the
// default "no key" argument. The key file is read only when a path is given.
QByteArray signingKey(const QCommandLineParser& parser)
{
    const QString path = parser.value(QStringLiteral("signing-key"));
    return path.isEmpty() ? QByteArray() : readSigningKey(path);
}

// Prints file totals, then the distinct chunks against those written in this run, then the
// manifest paths (the asset manifest only when one was written). An update cost appears only when
// the result carries one for a replaced version; the fresh-install cost is always printed.
void reportPublish(const TPublishResult& result)
{
    std::printf("published %d files, %llu bytes (%s)\n", result.fileCount,
                static_cast<unsigned long long>(result.totalBytes), qPrintable(megabytes(result.totalBytes)));
    std::printf("chunks: %d distinct, %llu packed bytes (%s); written now: %d, %llu bytes (%s)\n",
                result.distinctChunks, static_cast<unsigned long long>(result.distinctPackedBytes),
                qPrintable(megabytes(result.distinctPackedBytes)), result.writtenChunks,
                static_cast<unsigned long long>(result.writtenPackedBytes),
                qPrintable(megabytes(result.writtenPackedBytes)));
    std::printf("manifest: %s\n", qPrintable(result.packageManifestPath));
    if (!result.assetManifestPath.isEmpty()) {
        std::printf("asset manifest: %s\n", qPrintable(result.assetManifestPath));
    }
    if (result.patchCostFromReplaced) {
        printCost(QStringLiteral("update from the replaced version"), *result.patchCostFromReplaced);
    }
    printCost(QStringLiteral("fresh install"), result.freshInstall);
}

// Options that are only copied when set (codec, level, minimum saving, average, jobs) keep
// whatever defaults TPublishOptions holds. The manifest names fall back to their option defaults,
// package.json and assets.json.
int runPublish(const QStringList& arguments)
{
    QCommandLineParser parser;
    const QCommandLineOption version(QStringLiteral("version"), QStringLiteral("Package version (required)."),
                                     QStringLiteral("text"));
    const QCommandLineOption executable(QStringLiteral("executable"),
                                        QStringLiteral("Program to start, relative to the source directory."),
                                        QStringLiteral("path"));
    const QCommandLineOption generation(QStringLiteral("generation"), QStringLiteral("first or second."),
                                        QStringLiteral("name"));
    const QCommandLineOption variant(QStringLiteral("variant"), QStringLiteral("regular, preview, beta or test."),
                                     QStringLiteral("name"));
    const QCommandLineOption parameter(QStringLiteral("parameter"),
                                       QStringLiteral("Start parameter of the executable (repeatable)."),
                                       QStringLiteral("argument"));
    const QCommandLineOption assets(QStringLiteral("assets"),
                                    QStringLiteral("Path pattern of files for assets.json (repeatable; "
                                                   "* within a folder, ** across folders)."),
                                    QStringLiteral("pattern"));
    const QCommandLineOption assetVersion(QStringLiteral("asset-version"), QStringLiteral("Asset version."),
                                          QStringLiteral("text"));
    const QCommandLineOption codec(QStringLiteral("codec"),
                                   QStringLiteral("Chunk compression: lzma (default; every launcher reads it) or "
                                                  "zstd (unpacks several times faster; needs a launcher that "
                                                  "reads it)."),
                                   QStringLiteral("name"));
    const QCommandLineOption level(QStringLiteral("level"),
                                   QStringLiteral("Compression level: LZMA 0 (fast) to 9, default %1; zstd 1 to 22, "
                                                  "default %2. The defaults are the release levels.")
                                       .arg(RELEASE_COMPRESSION_LEVEL)
                                       .arg(RELEASE_ZSTD_LEVEL),
                                   QStringLiteral("n"));
    const QCommandLineOption minimumSaving(
        QStringLiteral("min-saving"),
        QStringLiteral("Serve a chunk packed only when compression saves at least this many percent of it; "
                       "default %1 with lzma, %2 with zstd. LZMA unpacks mostly incompressible chunks slower than "
                       "players download the plain bytes.")
            .arg(DEFAULT_MINIMUM_SAVING_PERCENT)
            .arg(DEFAULT_ZSTD_MINIMUM_SAVING_PERCENT),
        QStringLiteral("percent"));
    const QCommandLineOption average(
        QStringLiteral("average"),
        QStringLiteral("Average chunk size in bytes, %1 to %2; default %2. Smaller chunks make updates smaller; "
                       "the manifest names the average, which launchers that know it cut installed files with.")
            .arg(korvane::launcher::TPackageConfigurationReader::MIN_CHUNK_AVERAGE)
            .arg(korvane::launcher::TPackageConfigurationReader::MAX_CHUNK_AVERAGE),
        QStringLiteral("bytes"));
    const QCommandLineOption jobs(QStringLiteral("jobs"), QStringLiteral("Compression threads; default all cores."),
                                  QStringLiteral("n"));
    const QCommandLineOption store(QStringLiteral("store"),
                                   QStringLiteral("Chunk store folder; default <output>/chunks."),
                                   QStringLiteral("folder"));
    const QCommandLineOption urlPrefix(QStringLiteral("chunk-url-prefix"),
                                       QStringLiteral("URL prefix of the store as players reach it "
                                                      "(needed with --store)."),
                                       QStringLiteral("prefix"));
    const QCommandLineOption manifestName(QStringLiteral("manifest-name"),
                                          QStringLiteral("File name of the package manifest."), QStringLiteral("name"),
                                          QStringLiteral("package.json"));
    const QCommandLineOption assetManifestName(QStringLiteral("asset-manifest-name"),
                                               QStringLiteral("File name of the asset manifest."),
                                               QStringLiteral("name"), QStringLiteral("assets.json"));
    const QCommandLineOption quiet(QStringLiteral("quiet"), QStringLiteral("No progress output."));
    parser.addOptions({version, executable, generation, variant, parameter, assets, assetVersion, codec, level,
                       minimumSaving, average, jobs, store, urlPrefix, manifestName, assetManifestName, quiet,
                       signingKeyOption()});
    parseCommand(parser, arguments, {QStringLiteral("source"), QStringLiteral("output")});

    TPublishOptions options;
    options.sourceDirectory = parser.positionalArguments().at(0);
    options.outputDirectory = parser.positionalArguments().at(1);
    options.version = parser.value(version);
    options.executable = parser.value(executable);
    options.generation = parser.value(generation);
    options.variant = parser.value(variant);
    options.parameters = parser.values(parameter);
    options.assetPatterns = parser.values(assets);
    options.assetVersion = parser.value(assetVersion);
    options.storeDirectory = parser.value(store);
    options.chunkUrlPrefix = parser.value(urlPrefix);
    options.packageManifestName = parser.value(manifestName);
    options.assetManifestName = parser.value(assetManifestName);
    // The codec is changed only when the option is given. An unknown name is refused rather than
    // falling back to the default, so a typo never silently changes the chunk format.
    if (parser.isSet(codec)) {
        const std::optional<EChunkCodec> named = chunkCodecNamed(parser.value(codec));
        if (!named) {
            throw TPackagingError(
                QStringLiteral("Unknown codec '%1' (expected lzma or zstd).").arg(parser.value(codec)));
        }
        options.codec = *named;
    }
    options.signingKeyPem = signingKey(parser);
    // The level is passed on unchecked. The help text describes different ranges for LZMA and
    // zstd, so no single bound could be applied at this point.
    if (parser.isSet(level)) {
        options.compressionLevel = parseInteger(parser.value(level), QStringLiteral("Level"));
    }
    if (parser.isSet(minimumSaving)) {
        options.minimumSavingPercent = parseInteger(parser.value(minimumSaving), QStringLiteral("Minimum saving"));
    }
    if (parser.isSet(average)) {
        // parseAverage only ensures a number, so the launcher's range is checked right below.
        options.chunkAverage = parseAverage(parser.value(average));
        // The launcher would ignore such an average and cut at the default,
        // reusing next to nothing of a package cut this way.
        if (!korvane::launcher::TPackageConfigurationReader::isUsableChunkAverage(options.chunkAverage)) {
            throw TPackagingError(QStringLiteral("Average %1 is outside the range launchers can use (%2 to %3 bytes).")
                                      .arg(options.chunkAverage)
                                      .arg(korvane::launcher::TPackageConfigurationReader::MIN_CHUNK_AVERAGE)
                                      .arg(korvane::launcher::TPackageConfigurationReader::MAX_CHUNK_AVERAGE));
        }
    }
    // The thread count is passed on as parsed; when the option is absent, the default from
    // TPublishOptions stays in place.
    if (parser.isSet(jobs)) {
        options.threadCount = parseInteger(parser.value(jobs), QStringLiteral("Jobs"));
    }
    // The lambda captures the printer by reference. That is valid because publish() runs to
    // completion inside this function. With --quiet, onProgress stays unset and the printer is
    // never called.
    TProgressPrinter progress;
    if (!parser.isSet(quiet)) {
        options.onProgress = [&progress](quint64 processed, quint64 total) { progress(processed, total); };
    }
    const TPublishResult result = TPackagePublisher(options).publish();
    // Called before the report so, on a terminal, the report does not continue the in-place
    // progress line.
    progress.finish();
    reportPublish(result);
    return 0;
}

// Defaults to PRODUCTION_CHUNK_AVERAGE and, unlike publish, accepts any average as a number. Each
// chunk becomes a line "offset length digest", with the digest in lowercase hex. For example, a
// file cut into two pieces prints one line starting "0 " and a second starting at the first
// chunk's length.
int runChunks(const QStringList& arguments)
{
    QCommandLineParser parser;
    const QCommandLineOption average(
        QStringLiteral("average"),
        QStringLiteral("Average chunk size in bytes; default %1.").arg(PRODUCTION_CHUNK_AVERAGE),
        QStringLiteral("bytes"));
    parser.addOption(average);
    parseCommand(parser, arguments, {QStringLiteral("file")});
    const unsigned long chunkAverage =
        parser.isSet(average) ? parseAverage(parser.value(average)) : PRODUCTION_CHUNK_AVERAGE;
    listChunks(parser.positionalArguments().at(0), chunkAverage,
               [](quint64 offset, quint64 length, const QByteArray& digest) {
                   std::printf("%llu %llu %s\n", static_cast<unsigned long long>(offset),
                               static_cast<unsigned long long>(length), digest.toHex().constData());
               });
    return 0;
}

int runPatchCost(const QStringList& arguments)
{
    QCommandLineParser parser;
    const QCommandLineOption previousAssets(QStringLiteral("previous-assets"),
                                            QStringLiteral("Asset manifest of the previous version."),
                                            QStringLiteral("file"));
    const QCommandLineOption assets(QStringLiteral("assets"), QStringLiteral("Asset manifest of the new version."),
                                    QStringLiteral("file"));
    parser.addOptions({previousAssets, assets});
    parseCommand(parser, arguments, {QStringLiteral("previous"), QStringLiteral("new")});
    // When --previous-assets or --assets is absent, parser.value returns an empty string, and that
    // is what readManifests receives for the asset manifest path.
    const auto previous =
        TPatchCostCalculator::readManifests(parser.positionalArguments().at(0), parser.value(previousAssets));
    const auto next = TPatchCostCalculator::readManifests(parser.positionalArguments().at(1), parser.value(assets));
    // The update cost compares both versions, while the fresh-install cost looks only at the new
    // one.
    printCost(QStringLiteral("update"), TPatchCostCalculator::update(previous, next));
    printCost(QStringLiteral("fresh install"), TPatchCostCalculator::freshInstall(next));
    return 0;
}

// Validates the numeric options and splits the per-package mirrors here. Reading the description,
// pinning manifests, choosing a serial and signing are all left to
// TConfigurationWriter::writeFromDescriptionFile.
int runConfiguration(const QStringList& arguments)
{
    QCommandLineParser parser;
    const QCommandLineOption serial(QStringLiteral("serial"),
                                    QStringLiteral("Publish counter written into the document; with --signing-key "
                                                   "the default is one above the replaced document's, at least "
                                                   "the current time in seconds."),
                                    QStringLiteral("n"));
    const QCommandLineOption expiresIn(QStringLiteral("expires-in"),
                                       QStringLiteral("Days after which launchers that check signatures refuse the "
                                                      "document; sign it again before then."),
                                       QStringLiteral("days"));
    const QCommandLineOption mirror(QStringLiteral("mirror"),
                                    QStringLiteral("Content base URL holding a copy of the configuration's folder, "
                                                   "for every build (repeat it; tried in this order)."),
                                    QStringLiteral("url"));
    const QCommandLineOption mirrorFor(QStringLiteral("mirror-for"),
                                       QStringLiteral("A mirror for every build of one package only (repeat it)."),
                                       QStringLiteral("package=url"));
    parser.addOptions({signingKeyOption(), serial, expiresIn, mirror, mirrorFor});
    parseCommand(parser, arguments, {QStringLiteral("description"), QStringLiteral("output")});
    std::optional<qint64> expiresInDays;
    // The value must parse as a whole number and lie from 1 to 36500: "0", "-5" and "40000" are
    // refused, while "30" is accepted.
    if (parser.isSet(expiresIn)) {
        bool valid = false;
        expiresInDays = parser.value(expiresIn).toLongLong(&valid);
        // Up to a century: further than that an expiry protects nothing.
        if (!valid || *expiresInDays < 1 || *expiresInDays > 36500) {
            throw TPackagingError(QStringLiteral("--expires-in '%1' is not a number of days from 1 to 36500.")
                                      .arg(parser.value(expiresIn)));
        }
    }
    std::optional<qint64> serialValue;
    // Left as nullopt when not given, so the writer chooses the serial itself (with a signing key,
    // as its header describes). An explicit value must be 0 or more.
    if (parser.isSet(serial)) {
        bool valid = false;
        serialValue = parser.value(serial).toLongLong(&valid);
        if (!valid || *serialValue < 0) {
            throw TPackagingError(
                QStringLiteral("Serial '%1' is not a whole number of 0 or more.").arg(parser.value(serial)));
        }
    }
    TMirrorOptions mirrors;
    // Kept in the order given, which is the order the mirrors are tried.
    mirrors.global = parser.values(mirror);
    for (const QString& value : parser.values(mirrorFor)) {
        // Split at the first '=' only, so the URL part may contain more: "pkg=a=b" gives package
        // "pkg" and URL "a=b". A separator at -1 (no '=') or 0 (empty package name) is refused,
        // while an empty part after '=' is passed on as given.
        const qsizetype separator = value.indexOf(QLatin1Char('='));
        if (separator <= 0) {
            throw TPackagingError(QStringLiteral("--mirror-for '%1' is not <package>=<url>.").arg(value));
        }
        mirrors.perPackage.append({value.left(separator), value.mid(separator + 1)});
    }
    TConfigurationWriter::writeFromDescriptionFile(parser.positionalArguments().at(0),
                                                   parser.positionalArguments().at(1), signingKey(parser), serialValue,
                                                   expiresInDays, mirrors);
    // Reached only when the writer returned without throwing, so the path is printed only for a
    // written document.
    std::printf("configuration: %s\n", qPrintable(parser.positionalArguments().at(1)));
    return 0;
}

int runSamplePackage(const QStringList& arguments)
{
    QCommandLineParser parser;
    // The default is given as text so parser.value always yields something; the level default
    // comes from QString::number, so parseInteger succeeds even when --level is absent.
    const QCommandLineOption version(QStringLiteral("version"), QStringLiteral("Package version; default 1."),
                                     QStringLiteral("text"), QStringLiteral("1"));
    const QCommandLineOption level(QStringLiteral("level"),
                                   QStringLiteral("LZMA level 0 to 9; default %1.").arg(RELEASE_COMPRESSION_LEVEL),
                                   QStringLiteral("n"), QString::number(RELEASE_COMPRESSION_LEVEL));
    parser.addOptions({version, level, signingKeyOption()});
    parseCommand(parser, arguments, {QStringLiteral("client"), QStringLiteral("output")});
    const TPublishResult result = TSamplePackage::publish(
        parser.positionalArguments().at(0), parser.positionalArguments().at(1), parser.value(version),
        parseInteger(parser.value(level), QStringLiteral("Level")), signingKey(parser));
    reportPublish(result);
    return 0;
}

// Parses by hand rather than through parseCommand, which demands an exact number of positionals,
// whereas sign takes one or more files. Usage errors return EXIT_USAGE instead of exiting. Files
// are signed in the order given, and the first unreadable file throws, leaving those before it
// already signed.
int runSign(const QStringList& arguments)
{
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption(signingKeyOption());
    parser.addPositionalArgument(QStringLiteral("files"), QString(), QStringLiteral("<file>..."));
    if (!parser.parse(arguments)) {
        printError(parser.errorText());
        return EXIT_USAGE;
    }
    if (parser.isSet(QStringLiteral("help"))) {
        parser.showHelp(0);
    }
    if (parser.positionalArguments().isEmpty() || !parser.isSet(QStringLiteral("signing-key"))) {
        printError(QStringLiteral("expected: --signing-key <file> <file>... (see --help)"));
        return EXIT_USAGE;
    }
    const QByteArray key = signingKey(parser);
    for (const QString& path : parser.positionalArguments()) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            throw TPackagingError(QStringLiteral("Cannot read '%1': %2").arg(path, file.errorString()));
        }
        // Each file is read whole into memory and handed with its path to writeReleaseSignature.
        writeReleaseSignature(path, file.readAll(), key);
        std::printf("signed: %s\n", qPrintable(path));
    }
    return 0;
}

int runUpload(const QStringList& arguments)
{
    QCommandLineParser parser;
    const QCommandLineOption to(QStringLiteral("to"),
                                QStringLiteral("URL of the origin folder the published folder becomes (WebDAV: PUT "
                                               "and MOVE)."),
                                QStringLiteral("URL"));
    parser.addOption(to);
    parseCommand(parser, arguments, {QStringLiteral("folder")});
    // --to is an option rather than a positional, so parseCommand cannot enforce it; its absence
    // is checked here.
    if (!parser.isSet(to)) {
        printError(QStringLiteral("expected: --to <URL> (see --help)"));
        return EXIT_USAGE;
    }
    TOriginUpload upload(parser.positionalArguments().at(0), QUrl(parser.value(to)));
    // Flushing after each line makes progress visible at once even when stdout is a pipe or file,
    // where the C library buffers fully.
    upload.setReporter([](const QString& line) {
        std::printf("%s\n", qPrintable(line));
        std::fflush(stdout);
    });
    const TUploadResult result = upload.upload();
    std::printf("uploaded %d files, %lld bytes; %d chunks were on the origin already; %d chunks verified\n",
                result.uploadedFiles, static_cast<long long>(result.uploadedBytes), result.skippedChunks,
                result.verifiedChunks);
    return 0;
}

int runRollback(const QStringList& arguments)
{
    QCommandLineParser parser;
    const QCommandLineOption package(QStringLiteral("package"), QStringLiteral("Name of the package to roll back."),
                                     QStringLiteral("name"));
    const QCommandLineOption to(QStringLiteral("to"), QStringLiteral("Version of the release to go back to."),
                                QStringLiteral("version"));
    const QCommandLineOption serial(QStringLiteral("serial"),
                                    QStringLiteral("Serial of the written document; default one above the "
                                                   "replaced document's, at least the current time in seconds."),
                                    QStringLiteral("n"));
    parser.addOptions({package, to, serial, signingKeyOption()});
    parseCommand(parser, arguments, {QStringLiteral("configuration")});
    // Both --package and --to are required but, as options, are not covered by parseCommand's
    // positional count.
    if (!parser.isSet(package) || !parser.isSet(to)) {
        printError(QStringLiteral("expected: --package <name> --to <version> (see --help)"));
        return EXIT_USAGE;
    }
    std::optional<qint64> serialValue;
    if (parser.isSet(serial)) {
        bool valid = false;
        // Same rule as for configuration: a whole number of 0 or more, or nullopt so
        // TReleaseRollback chooses one itself.
        serialValue = parser.value(serial).toLongLong(&valid);
        if (!valid || *serialValue < 0) {
            throw TPackagingError(
                QStringLiteral("Serial '%1' is not a whole number of 0 or more.").arg(parser.value(serial)));
        }
    }
    TReleaseRollback::rollBack(parser.positionalArguments().at(0), parser.value(package), parser.value(to),
                               signingKey(parser), serialValue);
    std::printf("%s now points at %s %s\n", qPrintable(parser.positionalArguments().at(0)),
                qPrintable(parser.value(package)), qPrintable(parser.value(to)));
    return 0;
}

// Only the presence and parsing of --keep are checked here; the "at least 1" in its help is not
// enforced in this function.
int runPrune(const QStringList& arguments)
{
    QCommandLineParser parser;
    const QCommandLineOption keep(
        QStringLiteral("keep"), QStringLiteral("Releases kept per package folder (at least 1)."), QStringLiteral("N"));
    const QCommandLineOption grace(QStringLiteral("grace"),
                                   QStringLiteral("Days a chunk stays unreferenced before it is deleted (a "
                                                  "fraction is allowed)."),
                                   QStringLiteral("days"));
    const QCommandLineOption dryRun(QStringLiteral("dry-run"), QStringLiteral("Only print what would be deleted."));
    const QCommandLineOption origin(QStringLiteral("origin"),
                                    QStringLiteral("Also delete the same chunks from this WebDAV origin (the URL "
                                                   "given to upload)."),
                                    QStringLiteral("URL"));
    parser.addOptions({keep, grace, dryRun, origin});
    parseCommand(parser, arguments, {QStringLiteral("folder")});
    if (!parser.isSet(keep) || !parser.isSet(grace)) {
        printError(QStringLiteral("expected: --keep <N> --grace <days> (see --help)"));
        return EXIT_USAGE;
    }
    TPruneOptions options;
    options.folder = parser.positionalArguments().at(0);
    options.keep = parseInteger(parser.value(keep), QStringLiteral("Keep"));
    bool valid = false;
    const double days = parser.value(grace).toDouble(&valid);
    // Written as !(days >= 0.0) so that NaN, for which every comparison is false, is refused along
    // with negative values.
    if (!valid || !(days >= 0.0) || days > 36500.0) {
        throw TPackagingError(
            QStringLiteral("--grace '%1' is not a number of days from 0 to 36500.").arg(parser.value(grace)));
    }
    // Fractions of a day become whole seconds, truncated: 1.5 days gives 129600 seconds, and 0.25
    // gives 21600.
    options.graceSeconds = static_cast<qint64>(days * 24.0 * 3600.0);
    options.dryRun = parser.isSet(dryRun);
    // --origin is ignored on a dry run, since nothing is deleted anywhere then.
    if (parser.isSet(origin) && !options.dryRun) {
        // The origin first: should it fail, the folder still knows what to
        // delete there at the next prune. Both runs look at the same moment,
        // so they agree on what is due.
        options.now = QDateTime::currentSecsSinceEpoch();
        // The copy differs only in being a dry run, so it yields the list due for deletion without
        // touching the folder. Only that list is deleted from the origin. If deleteFromOrigin
        // throws, the local prune below never runs.
        TPruneOptions preview = options;
        preview.dryRun = true;
        deleteFromOrigin(QUrl(parser.value(origin)), TChunkPrune(preview).prune().deleted);
    }
    TChunkPrune prune(options);
    // Each line the prune reports is printed as it comes; stdout is not flushed here.
    prune.setReporter([](const QString& line) { std::printf("%s\n", qPrintable(line)); });
    const TPruneResult result = prune.prune();
    // On a dry run the summary says "would delete", because the deleted list then only names what
    // is due.
    std::printf("%s %lld chunks, %lld bytes; %lld unreferenced chunks wait for the grace period; %d manifests "
                "kept, naming %d chunks\n",
                options.dryRun ? "would delete" : "deleted", static_cast<long long>(result.deleted.size()),
                static_cast<long long>(result.deletedBytes), static_cast<long long>(result.waiting.size()),
                result.keptManifests, result.referencedChunks);
    return 0;
}

int runKeygen(const QStringList& arguments)
{
    QCommandLineParser parser;
    parseCommand(parser, arguments, {QStringLiteral("private-key-file")});
    // The private key is written to the given path inside generateSigningKey; only the public key
    // comes back.
    const QByteArray publicKey = generateSigningKey(parser.positionalArguments().at(0));
    // The note goes to stderr and the public key alone to stdout, so redirecting stdout captures
    // exactly the key for the launcher's settings.
    std::fprintf(stderr, "private key: %s (keep it offline; never publish it)\n",
                 qPrintable(parser.positionalArguments().at(0)));
    std::printf("%s\n", publicKey.constData());
    return 0;
}

} // namespace

// QCoreApplication comes first because QCoreApplication::arguments() and the Qt classes used by
// the commands need it.
int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() < 2 || arguments.at(1) == QLatin1String("--help") || arguments.at(1) == QLatin1String("-h")) {
        std::fputs(USAGE, arguments.size() < 2 ? stderr : stdout);
        return arguments.size() < 2 ? EXIT_USAGE : 0;
    }
    // Only the command name is removed. The program name stays at index 0 because
    // QCommandLineParser::parse treats the first element as the application name and skips it.
    const QString command = arguments.takeAt(1);
    // Each runner either returns its status or throws. Catching std::exception turns any error
    // from the work into a message on stderr and exit status 1, kept apart from the usage status
    // 2.
    try {
        if (command == QLatin1String("publish")) {
            return runPublish(arguments);
        }
        if (command == QLatin1String("chunks")) {
            return runChunks(arguments);
        }
        if (command == QLatin1String("patch-cost")) {
            return runPatchCost(arguments);
        }
        if (command == QLatin1String("configuration")) {
            return runConfiguration(arguments);
        }
        if (command == QLatin1String("sample-package")) {
            return runSamplePackage(arguments);
        }
        if (command == QLatin1String("sign")) {
            return runSign(arguments);
        }
        if (command == QLatin1String("upload")) {
            return runUpload(arguments);
        }
        if (command == QLatin1String("rollback")) {
            return runRollback(arguments);
        }
        if (command == QLatin1String("prune")) {
            return runPrune(arguments);
        }
        if (command == QLatin1String("keygen")) {
            return runKeygen(arguments);
        }
    } catch (const std::exception& error) {
        // Packaging errors and the chunker's own argument errors alike.
        printError(QString::fromUtf8(error.what()));
        return 1;
    }
    // Reached only when no branch above matched, since every matched command returns or throws.
    printError(QStringLiteral("unknown command '%1'").arg(command));
    std::fputs(USAGE, stderr);
    return EXIT_USAGE;
}

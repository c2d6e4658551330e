// korvane_faultserver: serves a published folder on 127.0.0.1 and answers the
// chunks (or the manifests) with one kind of fault, for tests/harness/faults.sh.
//
//   korvane_faultserver --www DIR --fault NAME [--target chunks|manifest] [--times N]
//                       --port-file FILE --counts-file FILE
//
// Every file below DIR is served at its relative path. The targeted paths (the
// files below a "chunks" folder, or the JSON documents beside one) get
// the fault for their first N requests (every request when N is 0) and their
// real bytes after that. The port goes to --port-file once the server listens;
// --counts-file is rewritten whenever requests arrive: "requests <all paths>"
// and "most <requests of the most requested targeted path>".
#include "shared/compressionhelper.h"
#include "testhttpserver.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <map>
#include <optional>

using korvane::test::TestHttpResponse;
using korvane::test::TestHttpServer;
using shared::TCompressionHelper;

namespace {

// Longer than any transport time-out the harness sets.
constexpr int SLOW_HEADERS_MS = 60000;
constexpr int DRIP_INTERVAL_MS = 200;
constexpr qint64 ENDLESS_BYTES = qint64(8) << 30;

QByteArray leb128(quint64 value)
{
    QByteArray bytes;
    do {
        const char low = char(value & 0x7f);
        value >>= 7;
        bytes.append(value != 0 ? char(low | 0x80) : low);
    } while (value != 0);
    return bytes;
}

// The container's payload (what follows its two sizes), empty when the bytes
// are no container.
QByteArray containerPayload(const QByteArray& container)
{
    qsizetype at = 0;
    while (at < container.size() && container[at] == 0) {
        ++at;
    }
    if (at + 2 > container.size() || container[at] != TCompressionHelper::CONTAINER_MARKER) {
        return {};
    }
    at += 2; // marker, codec
    for (int sizes = 0; sizes < 2; ++sizes) {
        while (at < container.size() && (container[at] & 0x80) != 0) {
            ++at;
        }
        ++at;
    }
    return at < container.size() ? container.mid(at) : QByteArray();
}

// A container of the same codec as `container` holding `payload` under a
// header that declares `declaredSize`, right-aligned in the usual header block.
QByteArray withHeader(const QByteArray& container, const QByteArray& payload, quint64 declaredSize)
{
    const qsizetype markerAt = container.indexOf(TCompressionHelper::CONTAINER_MARKER);
    QByteArray header = container.mid(markerAt, 2) + leb128(declaredSize) + leb128(quint64(payload.size()));
    if (header.size() < TCompressionHelper::HEADER_BLOCK_SIZE) {
        header.prepend(QByteArray(TCompressionHelper::HEADER_BLOCK_SIZE - header.size(), '\0'));
    }
    return header + payload;
}

// A container of the first half of what the container `body` holds; nullopt
// when `body` is no container, or holds less than two bytes.
std::optional<QByteArray> halfContainer(const QByteArray& body)
{
    if (!TCompressionHelper::isContainer(body)) {
        return std::nullopt;
    }
    const QByteArray content = TCompressionHelper::DecompressLZMAByteArrayWithExceptionOnError(body);
    if (content.size() < 2) {
        return std::nullopt;
    }
    return TCompressionHelper::compressByteArray(content.left(content.size() / 2), shared::ECompressionCodec::Lzma20,
                                                 0);
}

// The faulty answer for a file whose real bytes are `body`, served at `path`;
// nullopt when the fault does not apply to these bytes (a container fault for
// a chunk stored as it is).
using TFault = std::function<std::optional<TestHttpResponse>(const QString& path, const QByteArray& body)>;

std::map<QString, TFault> faults()
{
    std::map<QString, TFault> all;
    all["corrupt"] = [](const QString&, const QByteArray& body) {
        // The same length, every fourth byte of the middle half inverted.
        QByteArray damaged = body;
        for (qsizetype i = damaged.size() / 4; i < damaged.size() * 3 / 4; i += 4) {
            damaged[i] = char(~damaged[i]);
        }
        return std::optional(TestHttpResponse::ok(damaged));
    };
    all["cut-short"] = [](const QString&, const QByteArray& body) {
        TestHttpResponse answer = TestHttpResponse::ok(body);
        answer.closeAfterBytes = body.size() / 2;
        return std::optional(answer);
    };
    all["reset"] = [](const QString&, const QByteArray& body) {
        TestHttpResponse answer = TestHttpResponse::ok(body);
        answer.closeAfterBytes = body.size() / 2;
        answer.reset = true;
        return std::optional(answer);
    };
    all["503"] = [](const QString&, const QByteArray&) {
        return std::optional(TestHttpResponse::withStatus(503, "busy"));
    };
    all["404"] = [](const QString&, const QByteArray&) {
        return std::optional(TestHttpResponse::withStatus(404, "not found"));
    };
    all["slow-headers"] = [](const QString&, const QByteArray& body) {
        TestHttpResponse answer = TestHttpResponse::ok(body);
        answer.delayBeforeHeadersMs = SLOW_HEADERS_MS;
        return std::optional(answer);
    };
    all["drip"] = [](const QString&, const QByteArray& body) {
        TestHttpResponse answer = TestHttpResponse::ok(body);
        answer.dripIntervalMs = DRIP_INTERVAL_MS;
        return std::optional(answer);
    };
    all["endless"] = [](const QString&, const QByteArray& body) {
        TestHttpResponse answer = TestHttpResponse::ok(body.isEmpty() ? QByteArray("x") : body);
        answer.streamBytes = ENDLESS_BYTES;
        return std::optional(answer);
    };
    all["long-length"] = [](const QString&, const QByteArray& body) {
        // Announces twice the body, sends the body and keeps the connection.
        return std::optional(
            TestHttpResponse::ok(body).withHeader("Content-Length", QByteArray::number(2 * body.size() + 1)));
    };
    all["short-length"] = [](const QString&, const QByteArray& body) {
        // Announces half the body and sends all of it.
        return std::optional(
            TestHttpResponse::ok(body).withHeader("Content-Length", QByteArray::number(body.size() / 2)));
    };
    all["redirect-loop"] = [](const QString& path, const QByteArray&) {
        return std::optional(TestHttpResponse::withStatus(302).withHeader("Location", path.toUtf8()));
    };
    all["container-size"] = [](const QString&, const QByteArray& body) -> std::optional<TestHttpResponse> {
        // A well-formed container of the first half of the content: it declares
        // half the manifest's size.
        const std::optional<QByteArray> half = halfContainer(body);
        if (!half) {
            return std::nullopt;
        }
        return TestHttpResponse::ok(*half);
    };
    all["container-stream"] = [](const QString&, const QByteArray& body) -> std::optional<TestHttpResponse> {
        // Declares the manifest's size, but its stream decodes to half of it.
        const std::optional<QByteArray> half = halfContainer(body);
        if (!half) {
            return std::nullopt;
        }
        const quint64 size = TCompressionHelper::DecompressLZMAByteArrayWithExceptionOnError(body).size();
        return TestHttpResponse::ok(withHeader(*half, containerPayload(*half), size));
    };
    return all;
}

void writeFileAtomically(const QString& path, const QByteArray& content)
{
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(content);
        file.commit();
    }
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption wwwOption("www", "Folder to serve.", "dir");
    const QCommandLineOption faultOption("fault", "Kind of fault.", "name");
    const QCommandLineOption targetOption("target", "chunks or manifest.", "which", "chunks");
    const QCommandLineOption timesOption("times", "Faulty answers per path (0: all).", "n", "0");
    const QCommandLineOption portOption("port-file", "Where the port goes.", "file");
    const QCommandLineOption countsOption("counts-file", "Where the request counts go.", "file");
    parser.addOptions({wwwOption, faultOption, targetOption, timesOption, portOption, countsOption});
    parser.addHelpOption();
    parser.process(application);

    const std::map<QString, TFault> known = faults();
    const QString faultName = parser.value(faultOption);
    const auto fault = known.find(faultName);
    const QString target = parser.value(targetOption);
    if ((fault == known.end() && faultName != "none") || (target != "chunks" && target != "manifest") ||
        !parser.isSet(wwwOption) || !parser.isSet(portOption) || !parser.isSet(countsOption)) {
        QStringList names{"none"};
        for (const auto& [name, unused] : known) {
            names.append(name);
        }
        std::fprintf(stderr,
                     "korvane_faultserver: needs --www, --port-file, --counts-file, --target chunks|manifest "
                     "and --fault %s\n",
                     qPrintable(names.join('|')));
        return 2;
    }
    const int times = parser.value(timesOption).toInt();

    TestHttpServer server;
    QStringList targeted;
    const QDir www(parser.value(wwwOption));
    QDirIterator files(www.path(), QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString filePath = files.next();
        QFile file(filePath);
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "korvane_faultserver: cannot read %s\n", qPrintable(filePath));
            return 1;
        }
        const QByteArray body = file.readAll();
        const QString path = QLatin1Char('/') + www.relativeFilePath(filePath);
        // A manifest is a JSON document beside the chunk store it names.
        const bool isTarget = target == "chunks" ? path.contains("/chunks/")
                                                 : path.endsWith(".json") && QFileInfo(filePath).dir().exists("chunks");
        std::optional<TestHttpResponse> faulty;
        if (isTarget && fault != known.end()) {
            faulty = fault->second(path, body);
        }
        if (!faulty) {
            server.setResponse(path, TestHttpResponse::ok(body));
            continue;
        }
        targeted.append(path);
        QList<TestHttpResponse> answers(times > 0 ? times : 1, *faulty);
        if (times > 0) {
            answers.append(TestHttpResponse::ok(body));
        }
        server.setResponses(path, answers);
    }
    if (fault != known.end() && targeted.isEmpty()) {
        std::fprintf(stderr, "korvane_faultserver: no %s the fault %s applies to\n", qPrintable(target),
                     qPrintable(faultName));
        return 1;
    }

    const QString countsFile = parser.value(countsOption);
    int written = -1;
    QTimer counter;
    QObject::connect(&counter, &QTimer::timeout, &application, [&] {
        const int total = server.totalRequestCount();
        if (total == written) {
            return;
        }
        written = total;
        int most = 0;
        for (const QString& path : targeted) {
            most = std::max(most, server.requestCount(path));
        }
        writeFileAtomically(countsFile, QStringLiteral("requests %1\nmost %2\n").arg(total).arg(most).toUtf8());
    });
    counter.start(20);
    writeFileAtomically(parser.value(portOption), QByteArray::number(server.port()) + '\n');
    return application.exec();
}

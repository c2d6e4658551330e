#include "configuration/packageconfigurationreader.h"

#include "configuration/jsonobjectstream.h"
#include "configuration/manifestkeys.h"
#include "configuration/urlresolution.h"

#include <QDir>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>
#include <QMessageLogger>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace korvane::launcher {

const QString TPackageConfigurationReader::UNKNOWN_VERSION = QStringLiteral("?");

namespace {

// Sizes come as JSON numbers or as strings of decimal digits (numbers beyond 2^53
// are not exact in JSON); anything else, including negatives, counts as 0.
quint64 readSize(const QJsonValue& value)
{
    if (value.isDouble()) {
        const qint64 size = value.toInteger(0);
        return size > 0 ? static_cast<quint64>(size) : 0;
    }
    if (value.isString()) {
        const QString text = value.toString();
        if (text.isEmpty()) {
            return 0;
        }
        for (const QChar character : text) {
            if (character < QLatin1Char('0') || character > QLatin1Char('9')) {
                return 0;
            }
        }
        bool ok = false;
        const quint64 size = text.toULongLong(&ok);
        return ok ? size : 0;
    }
    return 0;
}

// Hexadecimal text to raw bytes, skipping anything that is not a hex digit.
QByteArray readHash(const QJsonValue& value)
{
    return QByteArray::fromHex(value.toString().toLatin1());
}

// A number's integer value as decimal text; "0" for a fraction, a value outside
// the int range or anything that is not a number.
QString integerText(const QJsonValue& value)
{
    if (value.isDouble()) {
        const double number = value.toDouble();
        if (std::floor(number) == number && number >= std::numeric_limits<int>::min() &&
            number <= std::numeric_limits<int>::max()) {
            return QString::number(static_cast<int>(number));
        }
    }
    return QStringLiteral("0");
}

// A chunk position must be an integral number in the int range; everything else
// maps to -1, which the chunk-list check rejects.
int readChunkPosition(const QJsonValue& value)
{
    const qint64 position = value.isDouble() ? value.toInteger(-1) : -1;
    return position >= 0 && position <= std::numeric_limits<int>::max() ? static_cast<int>(position) : -1;
}

// The position + 1 of value in values, or 0 when it is not among them.
template <std::size_t N> int valueCode(const QString& value, const std::array<QLatin1String, N>& values)
{
    for (std::size_t index = 0; index < N; ++index) {
        if (value == values[index]) {
            return static_cast<int>(index) + 1;
        }
    }
    return 0;
}

// U+0000 to U+001F and U+007F: a NUL ends the name the system sees early (so
// "ok\u0000.txt" would be written as "ok"), and the others are no part of a
// name a package may use.
bool hasControlCharacter(const QString& name)
{
    return std::any_of(name.cbegin(), name.cend(),
                       [](QChar character) { return character.unicode() < 0x20 || character.unicode() == 0x7f; });
}

// The name with its control characters spelled out, for the log.
QString printableName(const QString& name)
{
    QString printable;
    for (const QChar character : name) {
        if (character.unicode() < 0x20 || character.unicode() == 0x7f) {
            printable += QStringLiteral("\\u%1").arg(character.unicode(), 4, 16, QLatin1Char('0'));
        } else {
            printable += character;
        }
    }
    return printable;
}

quint64 readChunkAverage(const QJsonObject& root)
{
    const QJsonValue value = root.value(manifestkeys::CHUNK_AVERAGE);
    if (value.isUndefined()) {
        return TPackageConfigurationReader::DEFAULT_CHUNK_AVERAGE;
    }
    const quint64 average = readSize(value);
    if (!TPackageConfigurationReader::isUsableChunkAverage(average)) {
        QMessageLogger().warning().noquote()
            << "Package manifest names an unusable chunk average" << value.toVariant().toString()
            << ", installed files are cut at the default" << TPackageConfigurationReader::DEFAULT_CHUNK_AVERAGE;
        return TPackageConfigurationReader::DEFAULT_CHUNK_AVERAGE;
    }
    return average;
}

// Resolves the URLs of one manifest, each text once: a URL named again (a
// file's whole download is often its one chunk) is the same QUrl, so the model
// holds each text once, and checking whether the document may name it costs
// no second resolution.
class TUrlResolver
{
public:
    explicit TUrlResolver(const QUrl& baseUrl) : m_baseUrl(baseUrl) { }

    bool allowed(const QString& text) { return entry(text).allowed; }

    // Empty (with a warning) when the document may not name it.
    QUrl resolve(const QString& text)
    {
        const TEntry& found = entry(text);
        if (!found.allowed) {
            warnAboutRefusedUrl(m_baseUrl, text);
            return QUrl();
        }
        return found.url;
    }

private:
    struct TEntry
    {
        QUrl url;
        bool allowed = false;
    };

    const TEntry& entry(const QString& text)
    {
        auto found = m_resolved.find(text);
        if (found == m_resolved.end()) {
            TEntry resolved;
            resolved.url = resolveRelativeTo(m_baseUrl, text);
            resolved.allowed = isResolvedUrlAllowedFrom(m_baseUrl, resolved.url);
            found = m_resolved.insert(text, resolved);
        }
        return found.value();
    }

    const QUrl& m_baseUrl;
    QHash<QString, TEntry> m_resolved;
};

QUrl readUrl(const QJsonObject& object, TUrlResolver& urls)
{
    const QJsonValue url = object.value(manifestkeys::URL);
    return url.isString() ? urls.resolve(url.toString()) : QUrl();
}

// Also reads a file's full chunk, which uses the same keys.
TChunkInPackage readChunk(const QJsonObject& object, TUrlResolver& urls)
{
    return TChunkInPackage(readUrl(object, urls),
                           TFileMetadata(readSize(object.value(manifestkeys::PACKED_SIZE)),
                                         readHash(object.value(manifestkeys::PACKED_HASH))),
                           TFileMetadata(readSize(object.value(manifestkeys::UNPACKED_SIZE)),
                                         readHash(object.value(manifestkeys::UNPACKED_HASH))),
                           object.value(manifestkeys::UNPACK).toBool(true));
}

TPatchFile readPatch(const QJsonObject& object, TUrlResolver& urls)
{
    return TPatchFile(readUrl(object, urls), integerText(object.value(manifestkeys::FROM_VERSION)),
                      integerText(object.value(manifestkeys::TO_VERSION)), object.value(manifestkeys::SIZE).toInt(0));
}

TFileInPackage readFile(const QJsonObject& object, TUrlResolver& urls)
{
    std::vector<TPatchFile> patches;
    for (const QJsonValue patch : object.value(manifestkeys::PATCHES).toArray()) {
        patches.push_back(readPatch(patch.toObject(), urls));
    }
    std::vector<int> chunkPositions;
    for (const QJsonValue position : object.value(manifestkeys::CHUNKS).toArray()) {
        chunkPositions.push_back(readChunkPosition(position));
    }
    return TFileInPackage(object.value(manifestkeys::LOCAL_FILE).toString(),
                          TFileMetadata(readSize(object.value(manifestkeys::UNPACKED_SIZE)),
                                        readHash(object.value(manifestkeys::UNPACKED_HASH))),
                          object.value(manifestkeys::EXECUTABLE).toBool(false), std::move(patches),
                          std::move(chunkPositions), readChunk(object, urls));
}

// The first URL an entry (or one of its patches) names that the document may not
// name; empty when there is none.
QString refusedUrl(const QJsonObject& object, TUrlResolver& urls)
{
    QStringList texts{object.value(manifestkeys::URL).toString()};
    for (const QJsonValue patch : object.value(manifestkeys::PATCHES).toArray()) {
        texts.append(patch.toObject().value(manifestkeys::URL).toString());
    }
    for (const QString& text : texts) {
        if (!text.isEmpty() && !urls.allowed(text)) {
            return text;
        }
    }
    return QString();
}

} // namespace

bool TPackageConfigurationReader::isLauncherFileName(const QString& relativePath, const QStringList& markerNames)
{
    static const QStringList NAMES{QStringLiteral("package.json"), QStringLiteral("partial-package.json"),
                                   QStringLiteral("assets.json"), QStringLiteral("default"),
                                   QStringLiteral("FORCE_PATCH")};
    QString name = QDir::cleanPath(QDir::fromNativeSeparators(relativePath));
    while (name.startsWith(QLatin1Char('/'))) {
        name.remove(0, 1);
    }
    if (name.contains(QLatin1Char('/'))) {
        return false;
    }
    for (const QString& suffix : {QStringLiteral(".sig"), QStringLiteral(".tmp")}) {
        if (name.endsWith(suffix, Qt::CaseInsensitive)) {
            name.chop(suffix.size());
        }
    }
    return NAMES.contains(name, Qt::CaseInsensitive) || markerNames.contains(name, Qt::CaseInsensitive);
}

namespace {

// Whether a file of the manifest would be overwritten by one of the launcher's files.
bool listsLauncherFile(const TFileInPackageVector& files)
{
    for (const TFileInPackage& file : files) {
        if (TPackageConfigurationReader::isLauncherFileName(file.relativeLocalPath())) {
            QMessageLogger().critical().noquote()
                << QStringLiteral("JSON package configuration lists the file '%1', a name the launcher keeps for "
                                  "its own file in the package folder; using default package.")
                       .arg(file.relativeLocalPath());
            return true;
        }
    }
    return false;
}

} // namespace

TPackageConfigurationReader::TPackageConfigurationReader() = default;

TPackageConfigurationReader::TPackageConfigurationReader(QByteArray packageJsonData, QByteArray assetJsonData,
                                                         const QUrl& packageBaseUrl, const QUrl& assetBaseUrl)
    : m_packageBaseUrl(packageBaseUrl),
      m_assetBaseUrl(assetBaseUrl),
      m_rawPackageJsonData(std::move(packageJsonData)),
      m_rawAssetJsonData(std::move(assetJsonData))
{
    if (!readManifest(m_rawPackageJsonData, EManifest::Package) ||
        (!m_rawAssetJsonData.isEmpty() && !readManifest(m_rawAssetJsonData, EManifest::Asset)) ||
        !chunkPositionsLieInsideChunkList() || !chunksDescribeTheirFiles() || listsLauncherFile(m_containedFiles)) {
        clearContent();
        return;
    }
    m_containedFiles.sortByLocalFilename();
    // Read element by element, the lists grew by doubling; a package of many
    // small files would keep up to twice their size for the rest of the run.
    m_containedFiles.shrink_to_fit();
    m_containedChunks.shrink_to_fit();
    m_initializedSuccessfully = true;
}

// The chunk and file lists are read element by element straight from the text,
// so the model is all that is built; the root's other members are small and
// read as one object. Any limit exceeded refuses the whole manifest.
bool TPackageConfigurationReader::readManifest(const QByteArray& data, EManifest manifest)
{
    const char* const name = manifest == EManifest::Package ? "package" : "asset";
    const auto refuse = [name](const QString& reason) {
        QMessageLogger().critical().noquote()
            << QStringLiteral("JSON %1 configuration file %2, using default package.").arg(QLatin1String(name), reason);
        return false;
    };
    if (quint64(data.size()) > MAX_MANIFEST_BYTES) {
        return refuse(QStringLiteral("is larger than %1 bytes").arg(MAX_MANIFEST_BYTES));
    }

    const QUrl& baseUrl = manifest == EManifest::Package ? m_packageBaseUrl : m_assetBaseUrl;
    TUrlResolver urls(baseUrl);
    const std::size_t chunksBefore = m_containedChunks.size();
    const std::size_t filesBefore = m_containedFiles.size();
    bool tooManyEntries = false;
    bool tooManyPositions = false;
    QString unusableName;
    QString unfetchableUrl;
    const auto entryAllowed = [&]() {
        tooManyEntries = m_containedChunks.size() + m_containedFiles.size() >= MAX_MANIFEST_ENTRIES;
        return !tooManyEntries;
    };

    TJsonObjectStream stream(data);
    QJsonObject root;
    const bool rootIsObject = stream.enterRootObject();
    QString key;
    while (rootIsObject && stream.nextMember(key)) {
        if (key == manifestkeys::CHUNKS) {
            // A repeated key counts once, with its last value, as in a parsed document.
            m_containedChunks.erase(m_containedChunks.begin() + qsizetype(chunksBefore), m_containedChunks.end());
            stream.forEachElement(MAX_ENTRY_BYTES, [&](const QJsonValue& chunk) {
                if (!entryAllowed()) {
                    return false;
                }
                unfetchableUrl = refusedUrl(chunk.toObject(), urls);
                if (!unfetchableUrl.isEmpty()) {
                    return false;
                }
                m_containedChunks.push_back(readChunk(chunk.toObject(), urls));
                return true;
            });
        } else if (key == manifestkeys::FILES) {
            m_containedFiles.erase(m_containedFiles.begin() + qsizetype(filesBefore), m_containedFiles.end());
            stream.forEachElement(MAX_ENTRY_BYTES, [&](const QJsonValue& file) {
                if (!entryAllowed()) {
                    return false;
                }
                unfetchableUrl = refusedUrl(file.toObject(), urls);
                if (!unfetchableUrl.isEmpty()) {
                    return false;
                }
                m_containedFiles.push_back(readFile(file.toObject(), urls));
                if (hasControlCharacter(m_containedFiles.back().relativeLocalPath())) {
                    unusableName = m_containedFiles.back().relativeLocalPath();
                    return false;
                }
                m_chunkPositionCount += m_containedFiles.back().chunkCount();
                tooManyPositions = m_chunkPositionCount > MAX_CHUNK_POSITIONS;
                return !tooManyPositions;
            });
        } else {
            root.insert(key, stream.readValue());
        }
        if (tooManyEntries || tooManyPositions || !unusableName.isNull() || !unfetchableUrl.isEmpty() ||
            stream.failed()) {
            break;
        }
    }
    if (!unfetchableUrl.isEmpty()) {
        return refuse(QStringLiteral("names the URL %1, but only http and https URLs are fetched").arg(unfetchableUrl));
    }
    if (!unusableName.isNull()) {
        return refuse(
            QStringLiteral("names the file \"%1\", which holds a control character").arg(printableName(unusableName)));
    }
    if (tooManyEntries) {
        return refuse(QStringLiteral("lists more than %1 chunks and files").arg(MAX_MANIFEST_ENTRIES));
    }
    if (tooManyPositions) {
        return refuse(QStringLiteral("lists more than %1 chunk positions").arg(MAX_CHUNK_POSITIONS));
    }
    if (stream.elementTooLarge()) {
        return refuse(QStringLiteral("has an entry larger than %1 bytes").arg(MAX_ENTRY_BYTES));
    }
    stream.finish();
    if (stream.failed()) {
        return refuse(QStringLiteral("could not be parsed"));
    }

    if (manifest == EManifest::Package) {
        readPackageManifest(root);
        if (hasControlCharacter(m_relativeExecutablePath)) {
            return refuse(QStringLiteral("names the executable \"%1\", which holds a control character")
                              .arg(printableName(m_relativeExecutablePath)));
        }
    } else if (rootIsObject) {
        readAssetManifest(root);
    }
    return true;
}

void TPackageConfigurationReader::readPackageManifest(const QJsonObject& root)
{
    m_packageVersion = root.value(manifestkeys::VERSION).toString();
    m_relativeExecutablePath = root.value(manifestkeys::EXECUTABLE).toString();
    m_clientGeneration = valueCode(root.value(manifestkeys::GENERATION).toString(), manifestkeys::GENERATIONS);
    m_clientVariant = valueCode(root.value(manifestkeys::VARIANT).toString(), manifestkeys::VARIANTS);
    m_chunkAverage = readChunkAverage(root);
    for (const QJsonValue parameter : root.value(manifestkeys::PARAMETERS).toArray()) {
        m_executableParameters.append(parameter.toString());
    }
}

void TPackageConfigurationReader::readAssetManifest(const QJsonObject& root)
{
    const QJsonValue version = root.value(manifestkeys::VERSION);
    m_assetVersion = version.isDouble() ? integerText(version) : version.toString();
}

// Expanding a file into its chunks indexes the combined chunk list with the
// file's positions, so a manifest naming a position outside it is corrupt.
bool TPackageConfigurationReader::chunkPositionsLieInsideChunkList() const
{
    const auto chunkCount = static_cast<qint64>(m_containedChunks.size());
    for (const TFileInPackage& file : m_containedFiles) {
        for (const int position : file.chunks()) {
            if (position < 0 || position >= chunkCount) {
                QMessageLogger().critical().noquote()
                    << "JSON package configuration is corrupt, using default package. File" << file.relativeLocalPath()
                    << "names chunk position" << position << "outside the" << chunkCount << "chunks of the package.";
                return false;
            }
        }
    }
    return true;
}

// A file is assembled from its chunks at the offsets their sizes add up to, and
// each chunk URL is downloaded once and written wherever its entries say. So a
// file whose chunks cover fewer bytes than its size would be left short, more
// would run past its end, and a URL named with two contents would deliver only
// one of them: such a file can never be installed as described.
bool TPackageConfigurationReader::chunksDescribeTheirFiles() const
{
    const auto refuse = [](const QString& reason) {
        QMessageLogger().critical().noquote()
            << "JSON package configuration is corrupt, using default package." << reason;
        return false;
    };
    // Every chunk a file uses (each once) and every whole-file download, to be
    // compared by URL below; pointers, so that a large manifest is not copied.
    std::vector<const TChunkInPackage*> downloads;
    std::vector<bool> chunkUsed(m_containedChunks.size(), false);
    for (const TFileInPackage& file : m_containedFiles) {
        if (!file.fullChunk().fileUrl().isEmpty()) {
            downloads.push_back(&file.fullChunk());
        }
        if (file.chunkCount() == 0) {
            continue;
        }
        quint64 covered = 0;
        bool overflow = false;
        for (const int position : file.chunks()) {
            const std::size_t index = static_cast<std::size_t>(position);
            const quint64 size = m_containedChunks[index].unpackedFileMetadata().fileSize();
            overflow = overflow || size > std::numeric_limits<quint64>::max() - covered;
            covered += size;
            if (!chunkUsed[index] && !m_containedChunks[index].fileUrl().isEmpty()) {
                downloads.push_back(&m_containedChunks[index]);
            }
            chunkUsed[index] = true;
        }
        if (overflow || covered != file.unpackedFileMetadata().fileSize()) {
            return refuse(QStringLiteral("File %1 has %2 bytes, but its chunks cover %3.")
                              .arg(file.relativeLocalPath())
                              .arg(file.unpackedFileMetadata().fileSize())
                              .arg(overflow ? QStringLiteral("more than 2^64") : QString::number(covered)));
        }
    }
    // Sorted by URL, entries of one URL are neighbours: unless all of them name
    // one digest, two neighbours differ.
    std::sort(downloads.begin(), downloads.end(), [](const TChunkInPackage* left, const TChunkInPackage* right) {
        return left->fileUrl() < right->fileUrl();
    });
    for (std::size_t index = 1; index < downloads.size(); ++index) {
        const TChunkInPackage& previous = *downloads[index - 1];
        const TChunkInPackage& current = *downloads[index];
        if (previous.fileUrl() == current.fileUrl() &&
            previous.unpackedFileMetadata().fileHash() != current.unpackedFileMetadata().fileHash()) {
            return refuse(
                QStringLiteral("Chunk URL %1 is named with two different contents.").arg(current.fileUrl().toString()));
        }
    }
    return true;
}

void TPackageConfigurationReader::clearContent()
{
    m_packageVersion.clear();
    m_assetVersion.clear();
    m_clientGeneration = 0;
    m_clientVariant = 0;
    m_chunkAverage = DEFAULT_CHUNK_AVERAGE;
    m_relativeExecutablePath.clear();
    m_executableParameters.clear();
    m_containedChunks.clear();
    m_containedFiles.clear();
    m_chunkPositionCount = 0;
}

QString TPackageConfigurationReader::packageVersion() const
{
    return m_packageVersion.isEmpty() ? UNKNOWN_VERSION : m_packageVersion;
}

QString TPackageConfigurationReader::assetVersion() const
{
    return m_assetVersion.isEmpty() ? UNKNOWN_VERSION : m_assetVersion;
}

QString TPackageConfigurationReader::combinedPackageAndAssetVersion() const
{
    return QStringLiteral("P%1 A%2").arg(packageVersion(), assetVersion());
}

TFileInPackageVector::const_iterator TPackageConfigurationReader::findFileByRelativePath(
    const QString& relativePath) const
{
    return m_containedFiles.findByFilenameWhenSortedByFilename(relativePath);
}

} // namespace korvane::launcher

// The package manifest reader: the input is the package manifest, or, when it
// holds a NUL byte, a package manifest and an asset manifest split there.
#include "fuzzsupport.h"

#include "configuration/packageconfigurationreader.h"

#include <QUrl>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    korvane::fuzz::initialize();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray input = korvane::fuzz::bytes(data, size);
    const qsizetype split = input.indexOf('\0');
    const QByteArray package = split < 0 ? input : input.left(split);
    const QByteArray assets = split < 0 ? QByteArray() : input.mid(split + 1);
    static const QUrl packageBase(QStringLiteral("https://cdn.example.invalid/game/package/"));
    static const QUrl assetBase(QStringLiteral("https://cdn.example.invalid/game/assets/"));
    const korvane::launcher::TPackageConfigurationReader reader(package, assets, packageBase, assetBase);
    // What was accepted must hold what the installation relies on: every chunk
    // position of every file names a chunk of the combined list.
    if (reader.initializedSuccessfully()) {
        (void)reader.combinedPackageAndAssetVersion();
        const auto chunkCount = reader.containedChunks().size();
        for (const auto& file : reader.containedFiles()) {
            for (const int position : file.chunks()) {
                if (position < 0 || static_cast<std::size_t>(position) >= chunkCount) {
                    __builtin_trap();
                }
            }
            (void)reader.findFileByRelativePath(file.relativeLocalPath());
        }
    }
    return 0;
}

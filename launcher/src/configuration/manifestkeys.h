#pragma once

#include <QLatin1String>

#include <array>

// The member names of the package and asset manifests, and the values of the
// two named ones, for the packaging tool that writes them and the launcher that
// reads them. Servers publish these documents, so the names never change.
namespace korvane::launcher::manifestkeys {

// The document.
inline constexpr QLatin1String VERSION("version");
inline constexpr QLatin1String EXECUTABLE("executable"); // the package's client program; a file's flag
inline constexpr QLatin1String GENERATION("generation");
inline constexpr QLatin1String VARIANT("variant");
inline constexpr QLatin1String PARAMETERS("parameters");
inline constexpr QLatin1String CHUNK_AVERAGE("chunkaverage");
inline constexpr QLatin1String CHUNKS("chunks"); // the chunk list; a file's positions in it
inline constexpr QLatin1String FILES("files");

// A chunk, and a file's full chunk (which takes its unpacked size and hash from the file).
inline constexpr QLatin1String URL("url");
inline constexpr QLatin1String PACKED_SIZE("packedsize");
inline constexpr QLatin1String PACKED_HASH("packedhash");
inline constexpr QLatin1String UNPACKED_SIZE("unpackedsize");
inline constexpr QLatin1String UNPACKED_HASH("unpackedhash");
inline constexpr QLatin1String UNPACK("unpack");

// A file.
inline constexpr QLatin1String LOCAL_FILE("localfile");
inline constexpr QLatin1String PATCHES("patches");

// A patch of a file.
inline constexpr QLatin1String FROM_VERSION("fromversion");
inline constexpr QLatin1String TO_VERSION("toversion");
inline constexpr QLatin1String SIZE("size");

// The values of GENERATION and VARIANT; a value's code is its position + 1, and
// 0 stands for none or an unknown one.
inline constexpr std::array<QLatin1String, 2> GENERATIONS{QLatin1String("first"), QLatin1String("second")};
inline constexpr std::array<QLatin1String, 4> VARIANTS{QLatin1String("regular"), QLatin1String("preview"),
                                                       QLatin1String("beta"), QLatin1String("test")};

} // namespace korvane::launcher::manifestkeys

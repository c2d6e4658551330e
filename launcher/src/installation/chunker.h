#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

namespace korvane::launcher {

// Parameters of the content-defined chunker for one average chunk size.
struct TChunkerParameters
{
    unsigned long minimum = 0;
    unsigned long maximum = 0;
    unsigned long centre = 0;
    std::uint32_t maskS = 0;
    std::uint32_t maskL = 0;

    // Throws std::invalid_argument when the average is out of range.
    static TChunkerParameters forAverage(unsigned long average);
};

// The gear table of the rolling hash: one value below 2^31 per byte value.
const std::array<std::uint32_t, 256>& chunkerGearTable();

// Length of the chunk that starts at data[0] when length bytes are available.
// Only a final piece of a file may be passed with fewer than maximum bytes.
unsigned long findChunkLength(const TChunkerParameters& parameters, const unsigned char* data, unsigned long length);

// Cuts the file at path (UTF-8) into content-defined chunks (FastCDC with a
// right-shifting gear hash) and calls onChunk(first byte, length) for each, in
// file order. The cut points depend on the content only, so chunks shared by two
// versions of a file are found again: the manifests were cut with exactly these
// parameters and table, which must therefore never change. A file that cannot be
// opened, or is not a regular file itself (a link, a FIFO, a device), reads as
// empty; a file is read only up to the size it had when opened. Throws std::invalid_argument for an average out of
// range.
void splitIntoChunks(unsigned long average, const std::string& path,
                     std::function<void(unsigned char*, unsigned long)> onChunk);

} // namespace korvane::launcher

#include "installation/packageplan.h"

#include <algorithm>
#include <functional>

namespace korvane::launcher {

namespace {

quint64 targetSize(const TFilePlan& plan)
{
    return plan.file.unpackedFileMetadata().fileSize();
}

// Chunks that may be held for an in-place file, each by the bytes it would add:
// the downloader writes a file's missing chunks in order and holds one that
// arrives before those ahead of it. A chunk whose place lies past the file's
// current end stands in for bytes the file does not have yet; one whose place
// lies inside it is extra.
void addHeldWithinExistingBytes(const TFilePlan& plan, std::vector<quint64>& held)
{
    quint64 offset = 0;
    const TChunkInPackageVector& chunks = plan.chunkedFile.chunks();
    for (std::size_t index = 0; index < chunks.size() && index < plan.chunks.size(); ++index) {
        const quint64 size = chunks[index].unpackedFileMetadata().fileSize();
        if (plan.chunks[index].state == TChunkReuseInfo::Missing && offset < plan.existingBytes) {
            held.push_back(std::min(size, plan.existingBytes - offset));
        }
        offset += size;
    }
}

// What of the held chunks may end up on disk: memory takes chunks until it
// holds memoryChunks of them or the next one would pass memoryBytes, so in the
// worst order it keeps no more than the smallest ones, and it always keeps
// that many while the largest still fits beside them.
quint64 heldOnDiskBytes(std::vector<quint64> held, int memoryChunks, quint64 memoryBytes)
{
    std::sort(held.begin(), held.end());
    quint64 total = 0;
    for (const quint64 size : held) {
        total += size;
    }
    const quint64 largest = held.empty() ? 0 : held.back();
    const quint64 room = memoryBytes > largest ? memoryBytes - largest : 0;
    quint64 inMemory = 0;
    const std::size_t count = std::min(held.size(), static_cast<std::size_t>(std::max(memoryChunks, 0)));
    for (std::size_t index = 0; index < count && inMemory + held[index] <= room; ++index) {
        inMemory += held[index];
    }
    return total - inMemory;
}

bool rangesOverlap(quint64 firstOffset, quint64 firstSize, quint64 secondOffset, quint64 secondSize)
{
    if (firstSize == 0 || secondSize == 0) {
        return false;
    }
    return firstOffset >= secondOffset ? firstOffset - secondOffset < secondSize
                                       : secondOffset - firstOffset < firstSize;
}

// What moving chunks inside the file saves aside, decided as the relocation
// decides it: a copy that a move would overwrite before it has moved itself.
quint64 scratchBytes(const TFilePlan& plan)
{
    std::vector<bool> saved(plan.chunks.size(), false);
    quint64 scratch = 0;
    for (std::size_t index = 0; index < plan.chunks.size(); ++index) {
        const TChunkReuseInfo& chunk = plan.chunks[index];
        if (chunk.state != TChunkReuseInfo::Misplaced) {
            continue;
        }
        for (std::size_t later = index + 1; later < plan.chunks.size(); ++later) {
            const TChunkReuseInfo& laterChunk = plan.chunks[later];
            if (laterChunk.state == TChunkReuseInfo::Misplaced && !saved[later] &&
                rangesOverlap(laterChunk.sourceOffset, laterChunk.size, chunk.targetOffset, chunk.size)) {
                saved[later] = true;
                scratch += laterChunk.size;
            }
        }
    }
    return scratch;
}

} // namespace

TDiskSpaceNeeds TPackagePlan::diskSpaceNeeds(int concurrentFiles, int memoryChunks, quint64 memoryBytes) const
{
    std::vector<quint64> held;
    TDiskSpaceNeeds needs;
    needs.freedBeforeWritesBytes = filesToDeleteBytes;
    std::vector<quint64> scratch;
    for (const TFilePlan& plan : files) {
        const quint64 target = targetSize(plan);
        const quint64 existing = plan.existingBytes;
        switch (plan.action) {
        case TFilePlan::Keep:
            break;
        case TFilePlan::Replace:
            needs.writtenFileBytes += target;
            if (!plan.sharedWithOtherNames) {
                needs.freedBeforeWritesBytes += existing;
            }
            break;
        case TFilePlan::CompleteInPlace:
            if (plan.sharedWithOtherNames) {
                // The file gets a copy of its own before the first move; the
                // other names keep the old bytes.
                needs.inPlaceGrowthBytes += std::max(target, existing);
            } else if (target > existing) {
                needs.inPlaceGrowthBytes += target - existing;
            } else {
                needs.freedBeforeWritesBytes += existing - target;
            }
            addHeldWithinExistingBytes(plan, held);
            scratch.push_back(scratchBytes(plan));
            break;
        }
    }
    needs.heldChunkBytes = heldOnDiskBytes(std::move(held), memoryChunks, memoryBytes);
    // The temporary copies of one file go when its moves are done; at most
    // concurrentFiles files are being rearranged at once.
    std::sort(scratch.begin(), scratch.end(), std::greater<quint64>());
    const std::size_t atOnce = std::min(scratch.size(), static_cast<std::size_t>(std::max(concurrentFiles, 1)));
    for (std::size_t index = 0; index < atOnce; ++index) {
        needs.relocationScratchBytes += scratch[index];
    }
    return needs;
}

} // namespace korvane::launcher

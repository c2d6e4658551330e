#pragma once

namespace korvane::launcher {

// The steps an arrived chunk goes through, in order. A chunk stored as it is
// (not a container) starts at Verify; Done means it has been written.
enum class EChunkStep : int
{
    Decompress = 0,
    Verify = 1,
    Save = 2,
    Done = 3,
};

inline EChunkStep firstChunkStep(bool unpackAfterDownload)
{
    return unpackAfterDownload ? EChunkStep::Decompress : EChunkStep::Verify;
}

inline EChunkStep nextChunkStep(EChunkStep step)
{
    switch (step) {
    case EChunkStep::Decompress:
        return EChunkStep::Verify;
    case EChunkStep::Verify:
        return EChunkStep::Save;
    case EChunkStep::Save:
    case EChunkStep::Done:
        break;
    }
    return EChunkStep::Done;
}

// Later steps run first: a chunk holds its download slot until it is saved, so
// finishing chunks frees slots (and their memory) sooner, while the decoding of
// the others keeps every core busy anyway.
inline int chunkStepPriority(EChunkStep step)
{
    return static_cast<int>(step);
}

inline const char* chunkStepName(EChunkStep step)
{
    switch (step) {
    case EChunkStep::Decompress:
        return "decompress";
    case EChunkStep::Verify:
        return "verify";
    case EChunkStep::Save:
        return "save";
    case EChunkStep::Done:
        break;
    }
    return "done";
}

} // namespace korvane::launcher

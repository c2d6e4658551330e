#pragma once

#include <QtGlobal>

namespace korvane::launcher {

// Where a reusable copy of one chunk of a target file was found while scanning
// the existing file.
struct TChunkReuseInfo
{
    enum EState : int
    {
        Missing = 0, // no reusable copy: the chunk must be downloaded
        InPlace = 1, // the existing file holds it at its target offset
        Misplaced = 2, // the existing file holds it elsewhere: move it before downloading
    };

    int state = Missing;
    // Where the copy lies: in the existing file, or in the temporary file once saved there.
    quint64 sourceOffset = 0;
    quint64 targetOffset = 0;
    quint64 size = 0;
    bool inTemporaryFile = false;
};

} // namespace korvane::launcher

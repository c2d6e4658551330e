#pragma once

namespace korvane::launcher {

// What is on disk for a package, compared with what the server offers.
enum class EPackageStatus : int
{
    Unknown = 0,
    NotInstalled = 1,
    PartiallyInstalled = 2,
    UpdateAvailable = 3,
    UpToDate = 4,
};

} // namespace korvane::launcher

#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace korvane::packaging {

struct TPruneOptions
{
    QString folder; // the published folder: packages, chunk stores, configurations
    int keep = 1; // releases kept per package folder (at least 1)
    qint64 graceSeconds = 0; // how long a chunk stays unreferenced before it goes
    bool dryRun = false;
    qint64 now = 0; // seconds since 1970; 0: the current time
};

struct TPruneResult
{
    QStringList deleted; // paths below the folder, deleted (or, in a dry run, due)
    QStringList waiting; // unreferenced, but not yet for the grace period
    qint64 deletedBytes = 0;
    int keptManifests = 0;
    int referencedChunks = 0;
};

// Deletes the chunks below a published folder that no kept manifest names.
// Kept are: the manifests of the last `keep` releases of every package folder
// (its releases.json), every manifest without a release history entry (the
// current "package.json" and the like), and every manifest a configuration
// document below the folder names, including a staged rollout's previous
// build. A chunk goes only once it has been unreferenced for the grace period,
// so a player who fetched an older configuration just before still finds what
// it names; when it was first seen unreferenced is kept in the folder's
// ".prune-state.json" (never uploaded). A chunk that is named again is kept and
// its clock starts afresh when it falls out of use again.
class TChunkPrune
{
public:
    static const QString STATE_FILE;

    explicit TChunkPrune(TPruneOptions options);

    // Called with each path before it is deleted (or, in a dry run, instead).
    void setReporter(std::function<void(const QString& line)> reporter) { m_reporter = std::move(reporter); }

    // Throws TPackagingError; a manifest or configuration that cannot be read
    // stops the prune before anything is deleted.
    TPruneResult prune();

private:
    TPruneOptions m_options;
    std::function<void(const QString&)> m_reporter;
};

} // namespace korvane::packaging

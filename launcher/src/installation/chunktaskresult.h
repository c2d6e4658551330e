#pragma once

#include "shared/runtimeerror.h"

#include <QString>

#include <exception>
#include <utility>

namespace korvane::launcher {

// The outcome of one step of a chunk's pipeline: a value, or the text of what
// went wrong (empty on success). Steps never let an exception escape their
// worker thread; TChunkTaskResult::capture turns one into the error text.
template <typename T> class TChunkTaskResult
{
public:
    TChunkTaskResult() = default;
    explicit TChunkTaskResult(T value) : m_value(std::move(value)) { }

    static TChunkTaskResult failure(const QString& errorMessage)
    {
        TChunkTaskResult result;
        result.m_errorMessage = errorMessage;
        return result;
    }

    // Runs step(), which returns a T, and keeps its value or the text of what it threw.
    template <typename TStep> static TChunkTaskResult capture(TStep&& step)
    {
        try {
            return TChunkTaskResult(step());
        } catch (const shared::TFileAccessError& error) {
            TChunkTaskResult result = failure(QString::fromUtf8(error.what()));
            result.m_failedFile = error.fileName();
            result.m_systemReason = error.systemReason();
            result.m_outOfSpace = error.outOfSpace();
            return result;
        } catch (const std::exception& error) {
            const QString text = QString::fromUtf8(error.what());
            return failure(text.isEmpty() ? QStringLiteral("unknown exception") : text);
        } catch (...) {
            return failure(QStringLiteral("unknown exception"));
        }
    }

    const T& value() const { return m_value; }
    const QString& errorMessage() const { return m_errorMessage; }
    bool succeeded() const { return m_errorMessage.isEmpty(); }
    // A failure that says the downloaded bytes were corrupt: fetching the chunk
    // again may cure it, as for a digest mismatch.
    bool corruptDownload() const { return m_corruptDownload; }
    void setCorruptDownload() { m_corruptDownload = true; }
    // For a failure on a file: which one, the system's reason, and whether the
    // disk (or quota) was full, which the player cures differently.
    const QString& failedFile() const { return m_failedFile; }
    const QString& systemReason() const { return m_systemReason; }
    bool outOfSpace() const { return m_outOfSpace; }
    // A failure that says the manifest does not describe the bytes it names:
    // fetching again would bring the same bytes.
    bool corruptManifest() const { return m_corruptManifest; }
    void setCorruptManifest() { m_corruptManifest = true; }

private:
    T m_value{};
    QString m_errorMessage;
    QString m_failedFile;
    QString m_systemReason;
    bool m_corruptDownload = false;
    bool m_outOfSpace = false;
    bool m_corruptManifest = false;
};

} // namespace korvane::launcher

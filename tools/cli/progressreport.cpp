/*
 * Turns the progress signals of package installations into text. track connects one installation's
 * scan, verification and download signals to update, keyed by package name, and starts the shared
 * timer. update keeps the current phase per package, and on a log it also prints a line at each
 * phase change. At each interval the timer calls print, which writes every package's line, redrawn
 * in place on a terminal. Entries stay until clear, so finished packages keep their last line,
 * ordered by name.
 */
#include "progressreport.h"

#include "configuration/package.h"
#include "installation/packagefiledownloader.h"
#include "installation/packageinstallation.h"

namespace korvane::cli {

namespace {

constexpr int BAR_WIDTH = 30;

} // namespace

TProgressReport::TProgressReport(std::FILE* output, bool terminal, int intervalMs)
    : m_output(output),
      m_terminal(terminal)
{
    // The timer is started only by the first track call.
    m_timer.setInterval(intervalMs);
    connect(&m_timer, &QTimer::timeout, this, &TProgressReport::print);
}

void TProgressReport::track(const launcher::TPackageInstallation& installation)
{
    const QString package = installation.packageBeingInstalled()->packageName();
    // Scan and verification report from worker threads: these connections queue.
    connect(&installation, &launcher::TPackageInstallation::scanProgress, this,
            [this, package](qulonglong processed, qulonglong total) { update(package, "scanning", processed, total); });
    connect(
        &installation, &launcher::TPackageInstallation::verificationProgress, this,
        [this, package](qulonglong processed, qulonglong total) { update(package, "verifying", processed, total); });
    connect(installation.downloader(), &launcher::TPackageFileDownloader::progress, this,
            [this, package](launcher::TFileSize downloaded, launcher::TFileSize total, launcher::TFileSize,
                            launcher::TFileSize) { update(package, "downloading", downloaded, total); });
    // A zero total prints just "name: starting" and starts the phase clock.
    update(package, "starting", 0, 0);
    if (!m_timer.isActive()) {
        m_timer.start();
    }
}

void TProgressReport::update(const QString& package, const QString& phase, quint64 processed, quint64 total)
{
    TPhase& state = m_phases[package];
    // A new phase restarts the clock and records where it began, so speed counts only this phase's
    // progress.
    const bool changed = state.name != phase;
    if (changed) {
        state.name = phase;
        state.clock.start();
        state.processedAtStart = processed;
    }
    state.processed = processed;
    state.total = total;
    // A log shows every phase, even one shorter than the interval.
    if (changed && !m_terminal) {
        std::fputs((describe(package, state, false) + QLatin1Char('\n')).toLocal8Bit().constData(), m_output);
        std::fflush(m_output);
    }
}

// Uses decimal units, unlike the 1024-based --limit-rate. For example, 500 gives "0.5 kB", 2500000
// gives "2.5 MB", and 3000000000 gives "3.00 GB".
QString TProgressReport::formatBytes(quint64 bytes)
{
    if (bytes < 1000 * 1000) {
        return QString::number(double(bytes) / 1000.0, 'f', 1) + " kB";
    }
    if (bytes < quint64(1000) * 1000 * 1000) {
        return QString::number(double(bytes) / 1e6, 'f', 1) + " MB";
    }
    return QString::number(double(bytes) / 1e9, 'f', 2) + " GB";
}

// Worked example: 75 gives "1:15", and 3725 gives hours 1 with minutes padded to two digits,
// "1:02:05". A negative value gives "--:--".
QString TProgressReport::formatDuration(qint64 seconds)
{
    if (seconds < 0) {
        return QStringLiteral("--:--");
    }
    const qint64 hours = seconds / 3600;
    const QString minutesAndSeconds = QStringLiteral("%1:%2")
                                          .arg((seconds / 60) % 60, hours > 0 ? 2 : 1, 10, QLatin1Char('0'))
                                          .arg(seconds % 60, 2, 10, QLatin1Char('0'));
    return hours > 0 ? QStringLiteral("%1:%2").arg(hours).arg(minutesAndSeconds) : minutesAndSeconds;
}

QString TProgressReport::describe(const QString& package, const TPhase& phase, bool withBar) const
{
    QString line = package + ": " + phase.name;
    if (phase.total == 0) {
        return line;
    }
    // Capping at total keeps the percentage at 100 or less and the bar fill within BAR_WIDTH. For
    // example, 45 of 100 fills 13 of 30 cells.
    const quint64 processed = qMin(phase.processed, phase.total);
    const int percent = int(processed * 100 / phase.total);
    if (withBar) {
        const int filled = int(processed * BAR_WIDTH / phase.total);
        line += " [" + QString(filled, QLatin1Char('#')) + QString(BAR_WIDTH - filled, QLatin1Char('-')) + "]";
    }
    line += QStringLiteral(" %1% %2/%3").arg(percent, 3).arg(formatBytes(processed), formatBytes(phase.total));
    const double seconds = double(phase.clock.elapsed()) / 1000.0;
    const quint64 done = processed > phase.processedAtStart ? processed - phase.processedAtStart : 0;
    // Speed and time left are shown only after 0.2 s and some progress in this phase. For example,
    // 50 MB done in 10 s is 5 MB/s, and 150 MB remaining then shows "0:30 left".
    if (seconds > 0.2 && done > 0) {
        const double speed = double(done) / seconds;
        line += " " + formatBytes(quint64(speed)) + "/s";
        line += " " + formatDuration(qint64(double(phase.total - processed) / speed + 0.5)) + " left";
    }
    return line;
}

void TProgressReport::print()
{
    if (m_phases.isEmpty()) {
        return;
    }
    QString text;
    if (m_terminal && m_linesOnScreen > 0) {
        // ESC[nF moves the cursor up n lines to the first column, and ESC[K erases the rest of
        // each line so a shorter line leaves no stale text. A newly tracked package adds one more
        // line at the end.
        text += QStringLiteral("\033[%1F").arg(m_linesOnScreen); // back to the first bar
    }
    for (auto it = m_phases.constBegin(); it != m_phases.constEnd(); ++it) {
        text += (m_terminal ? QStringLiteral("\033[K") : QString()) + describe(it.key(), it.value(), m_terminal) + "\n";
    }
    m_linesOnScreen = m_terminal ? int(m_phases.size()) : 0;
    std::fputs(text.toLocal8Bit().constData(), m_output);
    std::fflush(m_output);
}

void TProgressReport::clear()
{
    m_timer.stop();
    if (m_terminal) {
        // On a terminal the bars are drawn one last time with their final values; a log already
        // received its lines.
        print();
    }
    m_phases.clear();
    m_linesOnScreen = 0;
}

} // namespace korvane::cli

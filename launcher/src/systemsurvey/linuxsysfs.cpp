/*
 * Reads /proc and /sys text files and looks up names in pci.ids. readText is the base: it opens a
 * file, reads at most MAX_TEXT_BYTES whatever size the file reports, and trims. readNumber and
 * readKeyValueLines parse its result, so an unreadable file surfaces as empty text and from there
 * as 0, a failed parse or no pairs. parseCpuList expands the kernel's CPU list syntax and rejects
 * the whole input on any bad range. lookUpPciNames instead streams pci.ids line by line and stops
 * as soon as it knows the answer.
 */
#include "linuxsysfs.h"

#include <QFile>

namespace systemsurvey::linuxsysfs {

namespace {

// /proc/cpuinfo of a very large machine stays well below this.
constexpr qint64 MAX_TEXT_BYTES = 16 * 1024 * 1024;
// A CPU list naming more processors than this is not believed.
constexpr int MAX_CPUS = 1 << 16;
// Lines of pci.ids are short; a longer one is skipped whole.
constexpr qint64 MAX_PCI_IDS_LINE = 4096;

// Lower-case hexadecimal, zero-padded to four digits: 0x1a gives "001a".
QString hex4(quint32 id)
{
    return QStringLiteral("%1").arg(id, 4, 16, QLatin1Char('0'));
}

} // namespace

QString readText(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    // trimmed removes the newline that ends most sysfs values.
    return QString::fromUtf8(file.read(MAX_TEXT_BYTES)).trimmed();
}

quint64 readNumber(const QString& path, bool* ok)
{
    const QString text = readText(path);
    bool parsed = false;
    // "0x1F" gives 31; "abc" or empty text gives ok false and a result of 0.
    const quint64 value = text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)
        ? text.mid(2).toULongLong(&parsed, 16)
        : text.toULongLong(&parsed, 10);
    if (ok != nullptr) {
        *ok = parsed;
    }
    return parsed ? value : 0;
}

QList<int> parseCpuList(const QString& text)
{
    QList<int> cpus;
    // SkipEmptyParts tolerates a trailing comma or "0,,2".
    const QStringList ranges = text.trimmed().split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString& range : ranges) {
        const QStringList bounds = range.split(QLatin1Char('-'));
        bool firstOk = false;
        bool lastOk = false;
        const int first = bounds.value(0).trimmed().toInt(&firstOk);
        const int last = bounds.size() == 2 ? bounds.value(1).trimmed().toInt(&lastOk) : first;
        // "0-3,8" expands to 0, 1, 2, 3, 8; "3-1", "1-2-3" and "-1" (an empty first bound) each
        // reject the whole list. The size test runs before expanding, so the total never exceeds
        // MAX_CPUS and a huge range allocates nothing.
        if (bounds.size() > 2 || !firstOk || (bounds.size() == 2 && !lastOk) || first < 0 || last < first ||
            last - first >= MAX_CPUS || cpus.size() + (last - first) >= MAX_CPUS) {
            return {};
        }
        for (int cpu = first; cpu <= last; ++cpu) {
            cpus.append(cpu);
        }
    }
    return cpus;
}

QList<QPair<QString, QString>> readKeyValueLines(const QString& path)
{
    QList<QPair<QString, QString>> pairs;
    const QStringList lines = readText(path).split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        const int colon = line.indexOf(QLatin1Char(':'));
        // colon > 0 skips blank separator lines, lines without a colon and lines with an empty
        // key.
        if (colon > 0) {
            pairs.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
        }
    }
    return pairs;
}

TPciNames lookUpPciNames(const QString& pciIdsPath, quint32 vendorId, quint32 deviceId)
{
    TPciNames names;
    QFile file(pciIdsPath);
    if (vendorId == 0 || !file.open(QIODevice::ReadOnly)) {
        return names;
    }
    // Vendors start in the first column, their devices are indented by one tab
    // (sub-systems by two). The class list at the end starts with "C ".
    const QString vendorPrefix = hex4(vendorId) + QLatin1String("  ");
    const QString devicePrefix = QLatin1Char('\t') + hex4(deviceId) + QLatin1String("  ");
    bool inVendor = false;
    while (!file.atEnd()) {
        const QByteArray raw = file.readLine(MAX_PCI_IDS_LINE);
        const QString line = QString::fromUtf8(raw).remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
        if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) {
            continue;
        }
        if (!line.startsWith(QLatin1Char('\t'))) {
            // Once inside the vendor, the next unindented line starts another vendor, so the
            // search ends; reaching the class list means the vendor is not listed.
            if (inVendor || line.startsWith(QLatin1String("C "))) {
                break;
            }
            if (line.startsWith(vendorPrefix, Qt::CaseInsensitive)) {
                names.vendor = line.mid(vendorPrefix.size()).trimmed();
                inVendor = true;
            }
            continue;
        }
        // Devices are matched only inside the found vendor's block; a sub-system line has a second
        // tab where the id would be, so it never matches. deviceId 0 looks up the vendor alone.
        if (inVendor && deviceId != 0 && line.startsWith(devicePrefix, Qt::CaseInsensitive)) {
            names.device = line.mid(devicePrefix.size()).trimmed();
            break;
        }
    }
    return names;
}

} // namespace systemsurvey::linuxsysfs

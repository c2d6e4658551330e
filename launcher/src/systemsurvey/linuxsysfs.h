#pragma once

#include <QList>
#include <QPair>
#include <QString>

namespace systemsurvey::linuxsysfs {

// Small readers for /proc and /sys text files. Files there report a size of 0
// and are read to their end, but never beyond a bound.

// The whole text of a file, trimmed; empty when it cannot be read.
QString readText(const QString& path);
// A decimal or 0x-prefixed hexadecimal number; `ok` false when absent or not a number.
quint64 readNumber(const QString& path, bool* ok = nullptr);
// A kernel CPU list such as "0-3,8,10-11", expanded; empty for anything malformed.
QList<int> parseCpuList(const QString& text);
// "key : value" lines of /proc/cpuinfo and /proc/meminfo, in file order.
QList<QPair<QString, QString>> readKeyValueLines(const QString& path);

// The vendor's and the device's names in a pci.ids list; empty where not listed.
struct TPciNames
{
    QString vendor;
    QString device;
};
TPciNames lookUpPciNames(const QString& pciIdsPath, quint32 vendorId, quint32 deviceId);

} // namespace systemsurvey::linuxsysfs

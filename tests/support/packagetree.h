#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace korvane::test {

// Stretches of noise and of a small alphabet, like game data; the same seed
// gives the same bytes.
QByteArray mixedBytes(int size, quint32 seed);

// Writes a file of a package source tree, creating its folders.
void writeTreeFile(const QString& root, const QString& path, const QByteArray& data, bool executable = false);

// Every file below root (hidden ones too), relative and sorted.
QStringList filesBelow(const QString& root);

// Fails the running test unless actual holds exactly the files of expected,
// with the same bytes and executable bits. Files named in ignored are left out
// of both sides.
void compareTrees(const QString& expected, const QString& actual, const QStringList& ignored = {});

// Publishes source into output with the packaging tool at a quick level and
// the smallest chunks launchers use (so that small test trees still have several).
bool publishPackage(const QString& source, const QString& output, const QString& version, const QString& executable,
                    const QStringList& parameters = {});

} // namespace korvane::test

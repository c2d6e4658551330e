#pragma once

#include <QString>
#include <QStringList>

namespace korvane::test {

// The files of a package tree (relative, sorted, hidden ones too), without the
// launcher's own markers named in markers.
QStringList packageFilesBelow(const QString& root, const QStringList& markers);

// Whether actual holds exactly the files of expected with the same bytes,
// markers left out of both; a warning says what differs. For QVERIFY, also
// where a test wants a tree to differ.
bool sameTree(const QString& expected, const QString& actual, const QStringList& markers);

} // namespace korvane::test

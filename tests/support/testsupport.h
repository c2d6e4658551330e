#pragma once

#include <QString>

namespace korvane::test {

// Folder with the data made by public tools (compression containers and the like).
QString testDataPath(const QString& relative);

// The build tree, where test executables find the launcher and the tools.
QString binaryPath(const QString& relative);

} // namespace korvane::test

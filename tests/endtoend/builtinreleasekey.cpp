// Linked into the test copy of the command line in place of the generated
// list: the public half of data/builtin-release.key, as a launcher configured
// with KORVANE_RELEASE_PUBLIC_KEYS would carry it.
#include "configuration/builtinreleasekeys.h"

namespace korvane::launcher {

QStringList builtInReleasePublicKeys()
{
    return QStringList{QStringLiteral("KDwNPPgj368J4FmVm4jT3HYcKjsLQ3PaIfnWnM/P3Gg=")};
}

} // namespace korvane::launcher

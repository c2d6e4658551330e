/*
 * Turns a glob pattern into an anchored regular expression and tests a relative path against it.
 * The expression is built anew on every call and nothing is cached.
 */
#include "pathpattern.h"

#include <QRegularExpression>

namespace korvane::packaging {

namespace {

QRegularExpression patternExpression(const QString& pattern)
{
    QString expression;
    for (qsizetype index = 0; index < pattern.size(); ++index) {
        const QChar character = pattern.at(index);
        if (character == QLatin1Char('*')) {
            if (index + 1 < pattern.size() && pattern.at(index + 1) == QLatin1Char('*')) {
                ++index;
                // "**/" also matches no folder at all.
                if (index + 1 < pattern.size() && pattern.at(index + 1) == QLatin1Char('/')) {
                    ++index;
                    expression += QStringLiteral("(?:.*/)?");
                } else {
                    expression += QStringLiteral(".*");
                }
            } else {
                expression += QStringLiteral("[^/]*");
            }
        } else if (character == QLatin1Char('?')) {
            expression += QStringLiteral("[^/]");
        } else {
            // Every other character, including regex metacharacters such as '.', is escaped so
            // that it matches only itself.
            expression += QRegularExpression::escape(QString(character));
        }
    }
    // Anchoring makes the whole path take part in the match, so "*.h" matches "a.h" but not
    // "dir/a.h".
    return QRegularExpression(QRegularExpression::anchoredPattern(expression));
}

} // namespace

bool matchesPathPattern(const QString& relativePath, const QString& pattern)
{
    return patternExpression(pattern).match(relativePath).hasMatch();
}

} // namespace korvane::packaging

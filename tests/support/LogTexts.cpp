/*
 * Strips a leading time of day from log lines and checks that expected texts occur in order.
 */
#include "LogTexts.h"

#include <QRegularExpression>

namespace zelt::test {

QStringList LogTexts(const QStringList &lines)
{
    // Only a leading "hh:mm:ss " is removed: "10:00:05 started" becomes "started".
    static const QRegularExpression time(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d "));
    QStringList texts;
    for (QString line : lines)
        texts.append(line.remove(time));
    return texts;
}

::testing::AssertionResult InOrder(const QStringList &texts, const QStringList &expected)
{
    qsizetype at = 0;
    for (const QString &text : expected) {
        // Each search begins after the previous match, so expecting "a" twice needs two separate
        // "a" lines.
        at = texts.indexOf(text, at);
        if (at < 0)
            return ::testing::AssertionFailure() << "missing in order: " << text.toStdString() << "\nlog:\n"
                                                 << texts.join('\n').toStdString();
        ++at;
    }
    return ::testing::AssertionSuccess();
}

} // namespace zelt::test

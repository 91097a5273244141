#pragma once

#include <QFile>
#include <QString>

#include <gtest/gtest.h>

#include <ostream>

// Readable texts in failure messages.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace zelt::test {

// The fixture files are shaped like the control's; loaders delete what they read, so
// every test works on a copy in its own folder.
inline QString ToolFixture(const QString &name)
{
    return QStringLiteral(ZELT_TOOLS_FIXTURES "/") + name;
}

inline QString CopyToolFixture(const QString &name, const QString &folder)
{
    const QString target = folder + '/' + name;
    QFile::remove(target);
    EXPECT_TRUE(QFile::copy(ToolFixture(name), target)) << name.toStdString();
    QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
    return target;
}

} // namespace zelt::test

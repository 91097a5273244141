/*
 * Replays a seed corpus from the source tree through a fuzz check, turning each verdict into an
 * ordinary test assertion.
 */
#include "FuzzCorpus.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace zelt::test {

void ReplayFuzzCorpus(const QString &sourceFolder, FuzzCheck check)
{
    const QDir corpus(qEnvironmentVariable("ZELT_SOURCE_DIR") + '/' + sourceFolder);
    const QStringList names = corpus.entryList(QDir::Files);
    // An empty or missing folder ends the replay here as a fatal failure that names the path.
    ASSERT_FALSE(names.isEmpty()) << corpus.path().toStdString();
    for (const QString &name : names) {
        QFile file(corpus.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
        const QByteArray bytes = file.readAll();
        // EXPECT rather than ASSERT lets every remaining input still run after one is rejected;
        // the message names folder and file.
        EXPECT_TRUE(check(reinterpret_cast<const std::uint8_t *>(bytes.constData()), std::size_t(bytes.size())))
            << sourceFolder.toStdString() << '/' << name.toStdString();
    }
}

} // namespace zelt::test

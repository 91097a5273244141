#include "Common.h"
#include "IniFile.h"
#include "Util.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace zelt;

namespace {

// A settings file of the size a commissioned cell has: some twenty sections of
// fifteen keys each, the key looked for in the last section.
QByteArray LargeSettings()
{
    QByteArray text;
    for (int section = 0; section < 20; ++section) {
        text += "[Section" + QByteArray::number(section) + "]\r\n";
        for (int key = 0; key < 15; ++key)
            text += "Key" + QByteArray::number(key) + "=C:\\Brya\\Value\\" + QByteArray::number(key) + "\r\n";
    }
    return text + "[Program]\r\nMaskNo=7\r\n";
}

// Settings are read from the file at every use, so a read must stay cheap.
void ReadOneSetting(benchmark::State &state)
{
    QTemporaryDir folder;
    const QString path = folder.path() + "/Brya.ini";
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(LargeSettings());
    file.close();
    SetSettingsFilePath(path);
    for (auto _ : state)
        benchmark::DoNotOptimize(ReadIniInt("Program", "MaskNo", 0));
    SetSettingsFilePath(QString());
}
BENCHMARK(ReadOneSetting);

void ParseSettingsText(benchmark::State &state)
{
    const QString text = QString::fromLatin1(LargeSettings());
    for (auto _ : state) {
        IniFile ini(text);
        benchmark::DoNotOptimize(ini.Value("Program", "MaskNo", QString()));
    }
}
BENCHMARK(ParseSettingsText);

void DecodeControlNamesOfALogLine(benchmark::State &state)
{
    const QString encoded = EncodeControlNames(QString("N10 G0 X100 Z5\r\n").repeated(20));
    for (auto _ : state) {
        QString text = encoded;
        DecodeControlNames(text);
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(DecodeControlNamesOfALogLine);

} // namespace

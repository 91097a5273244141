/*
 * Decodes the input with DecodeCp1252 and looks up every key that Sections and Keys list. It then
 * writes a fixed value with non-ASCII letters and checks that it reads back both from the object
 * and from a fresh parse of Text().
 */
#include "IniFileCheck.h"

#include "Cp1252.h"
#include "IniFile.h"

#include <QByteArray>

namespace zelt::test {

bool CheckIniFile(const std::uint8_t *data, std::size_t size)
{
    const QString text = DecodeCp1252(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    IniFile ini(text);
    for (const QString &section : ini.Sections()) {
        for (const QString &key : ini.Keys(section)) {
            if (!ini.Find(section, key, nullptr))
                return false;
        }
    }
    const QString section = QStringLiteral("Fuzz");
    const QString key = QStringLiteral("Key");
    const QString value = QStringLiteral("Verdi æøå");
    ini.SetValue(section, key, value);
    if (ini.Value(section, key, QString()) != value)
        return false;
    return IniFile(ini.Text()).Value(section, key, QString()) == value;
}

} // namespace zelt::test

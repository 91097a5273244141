/*
 * Converts between code page 1252 bytes and text, one byte per character. Bytes 0x80 to 0x9F go
 * through the table and all others map to the character with the same code. Encoding searches the
 * same table in reverse.
 */
#include "Cp1252.h"

#include <array>

namespace zelt {

namespace {

// Characters of the bytes 0x80 to 0x9F; the five undefined bytes keep their own code.
constexpr std::array<char16_t, 32> HighControlRange = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

char ByteOf(char16_t unicode)
{
    // ASCII and Latin-1 characters are their own byte, e.g. U+00E5 gives 0xE5; anything else is
    // found only through the table.
    if (unicode < 0x80 || (unicode >= 0xA0 && unicode <= 0xFF))
        return char(unicode);
    for (size_t i = 0; i < HighControlRange.size(); ++i) {
        if (HighControlRange[i] == unicode)
            return char(0x80 + i);
    }
    // Any character absent from the table becomes "?".
    return '?';
}

} // namespace

QString DecodeCp1252(const QByteArray &bytes)
{
    QString text;
    // Sized up front because each byte gives exactly one character.
    text.resize(bytes.size());
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const unsigned char byte = static_cast<unsigned char>(bytes[i]);
        text[i] = QChar(byte >= 0x80 && byte <= 0x9F ? HighControlRange[byte - 0x80] : char16_t(byte));
    }
    return text;
}

QByteArray EncodeCp1252(const QString &text)
{
    QByteArray bytes;
    bytes.resize(text.size());
    for (qsizetype i = 0; i < text.size(); ++i)
        bytes[i] = ByteOf(text[i].unicode());
    return bytes;
}

} // namespace zelt

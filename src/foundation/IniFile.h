#pragma once
// IniFile: one INI text read and written as the Windows profile functions do.
#include <QString>
#include <QStringList>

namespace zelt {

// One INI text in memory, read and written the way the Windows profile functions do:
// section and key names match without regard to case, values are trimmed and cut at
// 4095 characters, and a write changes only the line it concerns.
class IniFile
{
public:
    static constexpr int MaxValueLength = 4095;

    IniFile() = default;
    explicit IniFile(const QString &text);

    // Loads a file in cp1252; a missing or unreadable file gives an empty document
    // and false.
    bool Load(const QString &path);

    // Writes the document in cp1252 through a temporary file and a rename, so that a
    // failed write leaves the file as it was.
    bool Save(const QString &path) const;

    bool Find(const QString &section, const QString &key, QString *value) const;
    QString Value(const QString &section, const QString &key, const QString &defaultValue) const;
    void SetValue(const QString &section, const QString &key, const QString &value);

    // The keys of a section in file order.
    QStringList Keys(const QString &section) const;
    QStringList Sections() const;

    QString Text() const;

private:
    int FindSectionLine(const QString &section) const;
    int SectionEnd(int sectionLine) const;

    QStringList m_lines;
    QString m_lineBreak = QStringLiteral("\r\n");
    bool m_endsWithBreak = true;
};

} // namespace zelt

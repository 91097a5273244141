/*
 * Keeps an INI text as a list of lines without their breaks, together with the break style and
 * whether the text ended in a break, so that Text() rebuilds it line for line. Lookups find a
 * section header without regard to case and scan from it to the next header, reading key lines
 * through SplitKeyLine. SetValue rewrites one line or inserts one, leaving comments, blank lines
 * and unknown lines as they stand. Load and Save convert through cp1252, and Save writes through
 * QSaveFile.
 */
#include "IniFile.h"

#include "Cp1252.h"

#include <QFile>
#include <QSaveFile>

namespace zelt {

namespace {

bool IsSectionHeader(const QString &line, QString *name)
{
    // A header is a trimmed line that starts with '[' and has a ']' somewhere after it; text after
    // the ']' is ignored, so "[ Main ] x" names Main.
    const QString trimmed = line.trimmed();
    if (!trimmed.startsWith('['))
        return false;
    const int close = trimmed.indexOf(']');
    if (close < 0)
        return false;
    if (name)
        *name = trimmed.mid(1, close - 1).trimmed();
    return true;
}

bool SplitKeyLine(const QString &line, QString *key, QString *value)
{
    // The first '=' splits the line, so a value may itself contain '='. A line without '=', with
    // an empty name or with a name starting with ';' is not a key, which keeps comment lines out.
    const int equals = line.indexOf('=');
    if (equals < 0)
        return false;
    const QString name = line.left(equals).trimmed();
    if (name.isEmpty() || name.startsWith(';'))
        return false;
    *key = name;
    if (value)
        *value = line.mid(equals + 1).trimmed().left(IniFile::MaxValueLength);
    return true;
}

} // namespace

IniFile::IniFile(const QString &text)
{
    // CR LF is the style when the text has any CR LF or no LF at all (empty or single-line text),
    // otherwise LF; a mixed text comes back with CR LF throughout.
    m_lineBreak = text.contains(QStringLiteral("\r\n")) || !text.contains('\n') ? QStringLiteral("\r\n")
                                                                                : QStringLiteral("\n");
    // An empty text counts as ending in a break, so the single empty piece that split gives is
    // dropped and no lines remain; "a\n" gives ["a", ""] and then ["a"].
    m_endsWithBreak = text.isEmpty() || text.endsWith('\n');
    QString normalised = text;
    normalised.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    m_lines = normalised.split('\n');
    if (m_endsWithBreak)
        m_lines.removeLast();
}

bool IniFile::Load(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *this = IniFile();
        return false;
    }
    *this = IniFile(DecodeCp1252(file.readAll()));
    return true;
}

bool IniFile::Save(const QString &path) const
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(EncodeCp1252(Text())) < 0) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

QString IniFile::Text() const
{
    QString text = m_lines.join(m_lineBreak);
    // The closing break is added only when there are lines, so an empty document gives an empty
    // text.
    if (m_endsWithBreak && !m_lines.isEmpty())
        text += m_lineBreak;
    return text;
}

int IniFile::FindSectionLine(const QString &section) const
{
    for (int i = 0; i < m_lines.size(); ++i) {
        QString name;
        // The first matching header wins; a later section with the same name is never read or
        // written.
        if (IsSectionHeader(m_lines[i], &name) && name.compare(section, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

int IniFile::SectionEnd(int sectionLine) const
{
    int end = sectionLine + 1;
    // The end is the index of the next header, or the line count for the last section.
    while (end < m_lines.size() && !IsSectionHeader(m_lines[end], nullptr))
        ++end;
    return end;
}

bool IniFile::Find(const QString &section, const QString &key, QString *value) const
{
    const int header = FindSectionLine(section);
    if (header < 0)
        return false;
    const int end = SectionEnd(header);
    for (int i = header + 1; i < end; ++i) {
        QString name;
        QString found;
        // The first matching key in the section wins.
        if (SplitKeyLine(m_lines[i], &name, &found) && name.compare(key, Qt::CaseInsensitive) == 0) {
            if (value)
                *value = found;
            return true;
        }
    }
    return false;
}

QString IniFile::Value(const QString &section, const QString &key, const QString &defaultValue) const
{
    QString value;
    return Find(section, key, &value) ? value : defaultValue;
}

void IniFile::SetValue(const QString &section, const QString &key, const QString &value)
{
    const QString line = key + '=' + value;
    const int header = FindSectionLine(section);
    if (header < 0) {
        // A new section is set off from the text above by a blank line unless the last line is
        // already blank.
        if (!m_lines.isEmpty() && !m_lines.last().trimmed().isEmpty())
            m_lines << QString();
        m_lines << '[' + section + ']' << line;
        m_endsWithBreak = true;
        return;
    }
    const int end = SectionEnd(header);
    // A new key goes right after the section's last key line, or after the header when there is
    // none, so blank lines and comments that end the section stay below it. A matching key line is
    // replaced whole, taking the caller's spelling of the key.
    int lastKeyLine = header;
    for (int i = header + 1; i < end; ++i) {
        QString name;
        if (!SplitKeyLine(m_lines[i], &name, nullptr))
            continue;
        if (name.compare(key, Qt::CaseInsensitive) == 0) {
            m_lines[i] = line;
            return;
        }
        lastKeyLine = i;
    }
    m_lines.insert(lastKeyLine + 1, line);
}

QStringList IniFile::Keys(const QString &section) const
{
    QStringList keys;
    const int header = FindSectionLine(section);
    if (header < 0)
        return keys;
    const int end = SectionEnd(header);
    for (int i = header + 1; i < end; ++i) {
        QString name;
        if (SplitKeyLine(m_lines[i], &name, nullptr))
            keys << name;
    }
    return keys;
}

QStringList IniFile::Sections() const
{
    QStringList sections;
    for (const QString &line : m_lines) {
        QString name;
        if (IsSectionHeader(line, &name))
            sections << name;
    }
    return sections;
}

} // namespace zelt

/*
 * Reads the shift times, the planned stop causes and the hand-set ideal cycle times from the
 * [Skift] and [OEE] sections of a settings document into one OeeSettings. ReadOeeSettings runs the
 * three section readers in turn on the same settings object. Each reader keeps the entries it can
 * parse and adds a line to problems for each entry it cannot, so a faulty entry is left out
 * instead of ending the read.
 */
#include "OeeSettings.h"

#include "IniFile.h"
#include "Util.h"

#include <QRegularExpression>

namespace zelt {

namespace {

const QString SkiftSection = QStringLiteral("Skift");
const QString OeeSection = QStringLiteral("OEE");
const QString IdealPrefix = QStringLiteral("IdealSyklus_");
constexpr int SecondsPerDay = 24 * 3600;

// "06:00-14:00" (blanks allowed around the parts); false when it is not such a text.
bool ParseShift(const QString &text, ShiftTimes &shift)
{
    static const QRegularExpression form(QStringLiteral("^\\s*(\\d{1,2}:\\d{2})\\s*-\\s*(\\d{1,2}:\\d{2})\\s*$"));
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch())
        return false;
    // rightJustified pads a one-digit hour so that "6:00" becomes "06:00" and fits the two-digit
    // HH format. The pattern accepts any digits, so "25:00" matches but gives an invalid time,
    // which the check below rejects.
    shift.start = QTime::fromString(match.captured(1).rightJustified(5, '0'), QStringLiteral("HH:mm"));
    shift.end = QTime::fromString(match.captured(2).rightJustified(5, '0'), QStringLiteral("HH:mm"));
    return shift.start.isValid() && shift.end.isValid();
}

void ReadShifts(const IniFile &ini, OeeSettings &settings)
{
    for (const QString &key : ini.Keys(SkiftSection)) {
        ShiftTimes shift;
        shift.name = key;
        if (ParseShift(ini.Value(SkiftSection, key, QString()), shift))
            settings.shifts.push_back(shift);
        else
            settings.problems << QStringLiteral("[Skift] %1: ikke et tidsrom TT:MM-TT:MM").arg(key);
    }
    // This also applies when every [Skift] line fails to parse, so shifts is never empty after
    // reading.
    if (settings.shifts.empty())
        settings.shifts = DefaultShifts();
}

void ReadPlannedStops(const IniFile &ini, const QStringList &stopCauses, OeeSettings &settings)
{
    static const QRegularExpression separators(QStringLiteral("[,;\\s]+"));
    const QString codes = ini.Value(OeeSection, QStringLiteral("PlanlagteStans"), QString());
    // Any run of commas, semicolons or blanks separates codes, so "1, 3;4" yields the codes 1, 3
    // and 4.
    for (const QString &code : codes.split(separators, Qt::SkipEmptyParts)) {
        bool ok = false;
        const int index = code.toInt(&ok);
        if (ok && index >= 0 && index < stopCauses.size())
            settings.plannedStops << stopCauses.at(index);
        else
            settings.problems << QStringLiteral("[OEE] PlanlagteStans: ukjent stoppkode %1").arg(code);
    }
}

void ReadIdealCycles(const IniFile &ini, OeeSettings &settings)
{
    for (const QString &key : ini.Keys(OeeSection)) {
        if (!key.startsWith(IdealPrefix, Qt::CaseInsensitive))
            continue;
        bool ok = false;
        const double seconds = ini.Value(OeeSection, key, QString()).replace(',', '.').toDouble(&ok);
        if (ok && seconds > 0)
            settings.idealCycleSeconds.insert(key.mid(IdealPrefix.size()), seconds);
        else
            settings.problems << QStringLiteral("[OEE] %1: ikke et antall sekunder over 0").arg(key);
    }
}

} // namespace

int ShiftTimes::Seconds() const
{
    const int seconds = start.secsTo(end);
    // For 22:00 to 06:00, secsTo gives -57600, and adding 86400 gives 28800 seconds. Equal start
    // and end give 0, which becomes a whole day.
    return seconds > 0 ? seconds : seconds + SecondsPerDay;
}

std::vector<ShiftTimes> DefaultShifts()
{
    return {{QStringLiteral("Dag"), QTime(6, 0), QTime(14, 0)},
            {QStringLiteral("Kveld"), QTime(14, 0), QTime(22, 0)},
            {QStringLiteral("Natt"), QTime(22, 0), QTime(6, 0)}};
}

QString ProgramKey(const QString &material, const QString &operasjon)
{
    // Both parts are trimmed so that blanks around the stored material or operation do not make
    // the key differ from the one written in the settings.
    return material.trimmed() + '_' + operasjon.trimmed();
}

OeeSettings ReadOeeSettings(const IniFile &ini, const QStringList &stopCauses)
{
    OeeSettings settings;
    ReadShifts(ini, settings);
    ReadPlannedStops(ini, stopCauses, settings);
    ReadIdealCycles(ini, settings);
    return settings;
}

OeeSettings ReadOeeSettings(const QStringList &stopCauses)
{
    IniFile ini;
    ini.Load(SettingsFilePath());
    return ReadOeeSettings(ini, stopCauses);
}

} // namespace zelt

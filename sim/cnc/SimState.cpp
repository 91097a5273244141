/*
 * Builds the simulator's starting state from a line-based text format and renders parts of that
 * state as the byte formats the control hands out. ParseSimState applies the text one keyword line
 * at a time to a SimState, using ParseStationCode, ParseSimTool, Unescape and PutFile along the
 * way. FileKey turns every path into the upper-case, backslash form under which files and folders
 * are stored. ParentFolder and FolderListing compare such keys to find a folder's entries.
 * ToolDataFile, NominalLifeFile, CrossReferenceFile and TimeField render state as control files
 * and fields.
 */
#include "SimState.h"

#include <QDir>
#include <QFile>

namespace zelt::sim {

namespace {

QString Unescape(const QString &text)
{
    QString out;
    for (int i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const QChar next = text[++i];
        if (next == 'n')
            out += '\n';
        else if (next == 'r')
            out += '\r';
        else if (next == 't')
            out += '\t';
        else if (next == '0')
            out += QChar(0);
        else if (next == '\\')
            out += '\\';
        else
            out += '\\' + QString(next);
    }
    return out;
}

} // namespace

int ParseStationCode(const QString &name, bool *ok)
{
    const QString lower = name.toLower();
    *ok = true;
    if (lower == QLatin1String("machine"))
        return 1;
    if (lower == QLatin1String("mounting"))
        return 2;
    if (lower == QLatin1String("buffer"))
        return 3;
    if (lower == QLatin1String("changer"))
        return 100;
    // Names match in any case, and anything else must be one of the four codes as a number. The
    // number is returned even when refused, so callers must check ok: "7" gives 7 with ok false.
    const int code = name.toInt(ok);
    *ok = *ok && (code == 1 || code == 2 || code == 3 || code == 100);
    return code;
}

QString FileKey(const QString &path)
{
    QString key = path.toUpper();
    key.replace('/', '\\');
    // A lone "\" is kept. Example: "f:/dh/mpf.dir/" becomes "F:\DH\MPF.DIR\", loses its trailing
    // separator, then the prefix below, giving "\MPF.DIR".
    while (key.endsWith('\\') && key.size() > 1)
        key.chop(1);
    // "F:\DH" is the root of the control's file server: "f:\dh\mpf.dir" is "\MPF.DIR".
    if (key.startsWith(QStringLiteral("F:\\DH\\")))
        key.remove(0, 5);
    return key;
}

QString ParentFolder(const QString &path)
{
    const QString key = FileKey(path);
    // Top-level entries such as "\MPF.DIR" have their only separator at index 0 and get an empty
    // parent, which is what ends the folder walk in PutFile.
    const int at = key.lastIndexOf('\\');
    return at <= 0 ? QString() : key.left(at);
}

QString FileNameOf(const QString &path)
{
    // Works on the path as given, with either separator and its case kept. With no separator,
    // lastIndexOf gives -1 and the whole path is the name.
    const int at = qMax(path.lastIndexOf('\\'), path.lastIndexOf('/'));
    return path.mid(at + 1);
}

void PutFile(SimState &state, const SimFile &file)
{
    // A file with the same key replaces the earlier one. Every ancestor folder is then recorded:
    // "\MPF.DIR\SUB\A.MPF" adds "\MPF.DIR\SUB" and "\MPF.DIR".
    state.files.insert(FileKey(file.path), file);
    for (QString folder = ParentFolder(file.path); !folder.isEmpty(); folder = ParentFolder(folder))
        state.folders.insert(folder);
}

bool FolderExists(const SimState &state, const QString &folder)
{
    return state.folders.contains(FileKey(folder));
}

QByteArray FolderListing(const SimState &state, const QString &folder)
{
    const QString key = FileKey(folder);
    QByteArray listing = "Name,Type,Size,Time\r\n";
    // Subfolders come first, in the set's unspecified order and with upper-case names because they
    // are stored as keys. Files follow in key order, with their names as written.
    for (const QString &sub : state.folders) {
        if (ParentFolder(sub) == key)
            listing += FileNameOf(sub).toLatin1() + ",DR,0,0\r\n";
    }
    for (const SimFile &file : state.files) {
        if (ParentFolder(file.path) != key)
            continue;
        listing += FileNameOf(file.path).toLatin1() + (file.inNc ? ",FN," : ",FM,")
            + QByteArray::number(file.contents.size()) + ',' + QByteArray::number(file.time) + "\r\n";
    }
    return listing;
}

QByteArray ToolDataFile(const QList<SimTool> &tools)
{
    QByteArray text;
    for (const SimTool &tool : tools) {
        // Five assignments per tool, all indexed by the internal number; for internal 3 and tno 12
        // the second line is $TC_TP2[3]="12".
        const QByteArray i = QByteArray::number(tool.internal);
        text += "$TC_TP1[" + i + "]=" + QByteArray::number(tool.duplo) + "\r\n";
        text += "$TC_TP2[" + i + "]=\"" + QByteArray::number(tool.tno) + "\"\r\n";
        text += "$TC_TP8[" + i + "]=" + QByteArray::number(tool.state) + "\r\n";
        text += "$TC_MOP2[" + i + ",1]=" + QByteArray::number(tool.time) + "\r\n";
        text += "$TC_MOP4[" + i + ",1]=" + QByteArray::number(tool.count) + " 'remaining\r\n";
    }
    return text;
}

QByteArray NominalLifeFile(const QList<SimTool> &tools)
{
    QByteArray text = "; T      V   M\r\n";
    for (const SimTool &tool : tools)
        text += QByteArray::number(tool.tno).rightJustified(3, '0') + "\r\n";
    return text;
}

QByteArray CrossReferenceFile(const QMap<QString, QString> &xref)
{
    QByteArray line = "DHINF";
    for (auto it = xref.begin(); it != xref.end(); ++it) {
        // Each entry, in key order, is NUL, "WPD", NUL, the short name, two NULs, then the
        // folder's last name up to its first dot, so "\WKS.DIR\PART.WPD" yields "PART". The
        // explicit lengths keep the NULs, at which a plain C string literal would end.
        line += QByteArray("\0WPD\0", 5) + it.key().toLatin1() + QByteArray("\0\0", 2)
            + FileNameOf(it.value()).section('.', 0, 0).toLatin1();
    }
    line += QByteArray("\0\r\n", 3);
    return line;
}

QString TimeField(qint64 seconds)
{
    // Example: 3725 seconds is 1 hour, 2 minutes and 5 seconds and gives "10205". Hours are not
    // padded, so 0 gives "00000".
    const qint64 hours = seconds / 3600;
    const int minutes = int((seconds / 60) % 60);
    const int rest = int(seconds % 60);
    return QString::number(hours) + QString::number(minutes).rightJustified(2, '0')
        + QString::number(rest).rightJustified(2, '0');
}

bool ParseSimTool(const QStringList &words, SimTool &tool, QString &error)
{
    bool ok = true;
    // A missing or non-numeric word yields 0 and clears ok, but parsing goes on; the verdict comes
    // after the loop.
    auto intAt = [&](qsizetype index) {
        bool good = false;
        const int value = words.value(index).toInt(&good);
        ok = ok && good;
        return value;
    };
    // Starts from the defaults, so fields not named keep duplo 1 and state 2.
    tool = SimTool{};
    tool.internal = intAt(0);
    tool.tno = intAt(1);
    // Name/value pairs follow the two numbers. A trailing name without a value is skipped here and
    // caught by the even-count check below.
    for (qsizetype i = 2; i + 1 < words.size(); i += 2) {
        const QString name = words.value(i).toLower();
        const int value = intAt(i + 1);
        if (name == QLatin1String("duplo"))
            tool.duplo = value;
        else if (name == QLatin1String("count"))
            tool.count = value;
        else if (name == QLatin1String("time"))
            tool.time = value;
        else if (name == QLatin1String("state"))
            tool.state = value;
        else {
            // An unknown name fails at once, before the number check.
            error = QStringLiteral("unknown tool field ") + name;
            return false;
        }
    }
    // Also rejects internal numbers of 0 or below, which covers an empty word list.
    if (!ok || words.size() % 2 != 0 || tool.internal <= 0) {
        error = QStringLiteral("expected: INTERNAL TNO [duplo D] [count C] [time T] [state S]");
        return false;
    }
    return true;
}

bool ParseSimState(const QString &text, const QString &baseFolder, SimState &state, QString *error)
{
    // Counts every line, blank and comment lines too, so errors name the line as it stands in the
    // file.
    int lineNumber = 0;
    auto fail = [&](const QString &why) {
        if (error)
            *error = QStringLiteral("line %1: %2").arg(lineNumber).arg(why);
        return false;
    };
    // Lines are applied to state as they come. On failure, the earlier lines and any value already
    // stored from the failing line stay in state.
    for (const QString &raw : text.split('\n')) {
        ++lineNumber;
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        // Words are split on spaces only. The trimmed line is not empty here, so first() exists.
        const QStringList words = line.split(' ', Qt::SkipEmptyParts);
        const QString keyword = words.first().toLower();
        bool ok = true;
        auto intAt = [&](int index) {
            bool good = false;
            const int value = words.value(index).toInt(&good);
            ok = ok && good;
            return value;
        };
        if (keyword == QLatin1String("machine")) {
            state.machineId = words.value(1);
        } else if (keyword == QLatin1String("host")) {
            state.hosts.append(words.value(1));
        } else if (keyword == QLatin1String("mode")) {
            state.machineMode = intAt(1);
        } else if (keyword == QLatin1String("cycle-ms")) {
            state.cycleMs = intAt(1);
        } else if (keyword == QLatin1String("transport-ms")) {
            state.transportMs = intAt(1);
        } else if (keyword == QLatin1String("start-delay-ms")) {
            state.startDelayMs = intAt(1);
        } else if (keyword == QLatin1String("pallet")) {
            // pallet P at STATION [fixture F individual I]
            const int pallet = intAt(1);
            // Example: "pallet 5 at buffer fixture 2 individual 9" puts pallet 5 at code 3 and
            // gives it chip 2/9. The word between the two chip numbers is not checked, and with
            // fewer than eight words the chip part is ignored.
            if (words.value(2).toLower() != QLatin1String("at"))
                return fail(QStringLiteral("expected: pallet P at STATION"));
            const int code = ParseStationCode(words.value(3), &ok);
            if (!ok || pallet < 0)
                return fail(QStringLiteral("bad pallet or station"));
            state.places[code] = pallet;
            if (words.size() >= 8 && words.value(4) == QLatin1String("fixture"))
                state.chips[pallet] = SimChip{intAt(5), intAt(7)};
        } else if (keyword == QLatin1String("chip")) {
            // Sets a pallet's chip without placing the pallet anywhere.
            state.chips[intAt(1)] = SimChip{intAt(2), intAt(3)};
        } else if (keyword == QLatin1String("folder")) {
            state.folders.insert(FileKey(words.value(1)));
        } else if (keyword == QLatin1String("file")) {
            // file PATH [nc] = TEXT   or   file PATH [nc] < LOCALFILE
            SimFile file;
            file.path = words.value(1);
            file.inNc = words.value(2).toLower() == QLatin1String("nc");
            const int operatorIndex = file.inNc ? 3 : 2;
            const QString op = words.value(operatorIndex);
            // TEXT is cut from the raw line, searching from the last character of the path, rather
            // than rebuilt from the split words, so runs of spaces inside it survive.
            const int at = line.indexOf(' ' + op + ' ', line.indexOf(file.path) + file.path.size() - 1);
            const QString rest = at < 0 ? QString() : line.mid(at + op.size() + 2);
            if (op == QLatin1String("=")) {
                file.contents = Unescape(rest).toLatin1();
            } else if (op == QLatin1String("<")) {
                // Relative names resolve against baseFolder; QDir::filePath returns an absolute
                // name unchanged.
                QFile local(QDir(baseFolder).filePath(rest));
                if (!local.open(QIODevice::ReadOnly))
                    return fail(QStringLiteral("cannot read ") + rest);
                file.contents = local.readAll();
            } else {
                return fail(QStringLiteral("expected: file PATH [nc] = TEXT or file PATH [nc] < FILE"));
            }
            file.time = 1767225600;  // 2026-01-01
            PutFile(state, file);
        } else if (keyword == QLatin1String("tool")) {
            SimTool tool;
            QString why;
            if (!ParseSimTool(words.mid(1), tool, why))
                return fail(why);
            state.tools.append(tool);
        } else if (keyword == QLatin1String("xref")) {
            // The short name is stored upper-case and the folder as a key, so both match
            // FileKey-style lookups.
            state.xref.insert(words.value(1).toUpper(), FileKey(words.value(2)));
        } else if (keyword == QLatin1String("times")) {
            state.machineSeconds = intAt(1);
            state.spindleSeconds = intAt(2);
            state.axisSeconds = intAt(3);
        } else if (keyword == QLatin1String("fault") || keyword == QLatin1String("command")) {
            // fault and command lines are treated alike: everything after the keyword is kept as
            // one command text.
            state.commands.append(line.section(' ', 1));
        } else {
            return fail(QStringLiteral("unknown keyword ") + keyword);
        }
        // Checked only after the branch, so a bad number has already been stored as 0 when the
        // parse fails.
        if (!ok)
            return fail(QStringLiteral("a number was expected"));
    }
    return true;
}

} // namespace zelt::sim

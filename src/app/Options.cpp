#include "Options.h"

CommandLine ParseCommandLine(const QStringList &arguments)
{
    CommandLine line;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (argument == QLatin1String("--help") || argument == QLatin1String("-h")) {
            line.help = true;
        } else if (argument == QLatin1String("--create-database")) {
            line.createDatabase = true;
        } else if (argument == QLatin1String("--automatic")) {
            line.run.automatic = true;
        } else if (argument == QLatin1String("--unattended")) {
            line.run.unattended = true;
        } else if (argument == QLatin1String("--time-scale") || argument.startsWith(QLatin1String("--time-scale="))) {
            const bool inline_ = argument.contains('=');
            if (!inline_ && i + 1 >= arguments.size()) {
                line.error = QStringLiteral("--time-scale needs a factor, for example --time-scale 20");
                return line;
            }
            const QString value = inline_ ? argument.section('=', 1) : arguments.at(++i);
            bool ok = false;
            const double scale = value.toDouble(&ok);
            // A clock that runs backwards or stands still would never end a wait.
            if (!ok || !(scale > 0) || scale > 1000) {
                line.error = QStringLiteral("--time-scale takes a factor above 0 and up to 1000, not \"%1\"").arg(value);
                return line;
            }
            line.run.timeScale = scale;
        } else {
            line.rest << argument;
        }
    }
    return line;
}

QString HelpText()
{
    return QStringLiteral(
        "Usage: zelt [SETTINGS.ini | -name NAME] [options]\n"
        "\n"
        "The cell supervisor of one CNC turning machine with a pallet system.\n"
        "\n"
        "Options:\n"
        "  --automatic         once start-up has synchronised the pallets, switch the\n"
        "                      operating mode to automatic running, as the operator's\n"
        "                      choice \"Automatisk kjøring\" does\n"
        "  --unattended        no window waits for a person: every question gets the\n"
        "                      answer the supervisor must give alone (see README), and\n"
        "                      every message box, question and answer is written with a\n"
        "                      time stamp to standard output and to the communication log;\n"
        "                      without a display the program runs offscreen\n"
        "  --time-scale F      every timer interval, wait and time-out of the supervisor\n"
        "                      runs F times faster; for simulated cells only (cncsim\n"
        "                      --cycle-ms/--transport-ms); the default 1 is real time\n"
        "  --create-database   create the missing tables of the configured cell database\n"
        "                      and end\n"
        "  -h, --help          show this text and end\n");
}

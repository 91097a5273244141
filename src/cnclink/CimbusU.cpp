/*
 * Builds the machine communication window over a MachineLink and keeps its log view in step with
 * the link's log. The constructor lays out the menus, the log panel and the buttons, replays the
 * lines the link already holds and then follows LogLineAdded. Incoming lines gather in
 * m_linesToShow and reach the view in one queued ShowLines call, and LogLines flushes that batch
 * first. The buttons and menu items either call the link (Sync, log transfers) or emit request
 * signals for other windows to handle.
 */
#include "CimbusU.h"

#include "MachineLink.h"
#include "Util.h"

#include <QAction>
#include <QDir>
#include <QFont>
#include <QLabel>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <cmath>

namespace zelt {

TMaskinForm::TMaskinForm(MachineLink &link, QWidget *parent)
    : QMainWindow(parent)
    , m_link(link)
{
    BuildWindow();
    // Earlier lines go through AddLine like new ones, so the whole backlog appears in a single
    // append when the event loop first turns.
    for (const QString &line : link.LogLines())
        AddLine(line);
    connect(&link, &MachineLink::LogLineAdded, this, &TMaskinForm::AddLine);
}

TMaskinForm::~TMaskinForm() = default;

void TMaskinForm::BuildWindow()
{
    setObjectName(QStringLiteral("MaskinForm"));
    setWindowTitle(QStringLiteral("Cimbus Computer Link"));

    menuBar()->setObjectName(QStringLiteral("HovedMeny"));
    QMenu *fil = menuBar()->addMenu(QStringLiteral("&Fil"));
    fil->setObjectName(QStringLiteral("Fil1"));
    QAction *oppsett = fil->addAction(QStringLiteral("&Oppsett"), this, &TMaskinForm::Oppsett1Click);
    oppsett->setObjectName(QStringLiteral("Oppsett1"));
    QAction *database = fil->addAction(QStringLiteral("&Database"), this, &TMaskinForm::Database1Click);
    database->setObjectName(QStringLiteral("Database1"));
    fil->addSeparator();
    QAction *avslutt = fil->addAction(QStringLiteral("&Avslutt"), this, &TMaskinForm::AvsluttClick);
    avslutt->setObjectName(QStringLiteral("Avslutt1"));

    QMenu *logging = menuBar()->addMenu(QStringLiteral("&Logging"));
    logging->setObjectName(QStringLiteral("Logging1"));
    const struct
    {
        const char *caption;
        const char *name;
        int tag;
    } items[] = {{"Overfør &maskin-datafiler", "MaskinDatafiler1", 1},
                 {"Overfør &ordre-datafiler", "OrdreDatafiler1", 2},
                 {"Overfør &aktuelle datafiler", "AktuelleDatafiler1", 0}};
    // Each action captures its own tag by value, so the first item calls LesDatafilerClick(1), the
    // second (2) and the third (0); the tag is also stored as the action's data.
    for (const auto &item : items) {
        QAction *action = logging->addAction(QString::fromUtf8(item.caption));
        action->setObjectName(QString::fromLatin1(item.name));
        action->setData(item.tag);
        const int tag = item.tag;
        connect(action, &QAction::triggered, this, [this, tag] { LesDatafilerClick(tag); });
    }

    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);

    m_memoPanel = new QWidget(central);
    m_memoPanel->setObjectName(QStringLiteral("MemoPanel"));
    auto *memoLayout = new QVBoxLayout(m_memoPanel);
    m_memoHeading = new QLabel(QStringLiteral("Meldingsstatus"), m_memoPanel);
    m_memoHeading->setObjectName(QStringLiteral("MemoHeading"));
    QFont bold = m_memoHeading->font();
    bold.setBold(true);
    m_memoHeading->setFont(bold);
    m_status = new QPlainTextEdit(m_memoPanel);
    m_status->setObjectName(QStringLiteral("Status"));
    m_status->setReadOnly(true);
    // The view keeps at most LogLinesKept lines and drops the oldest blocks beyond that.
    m_status->setMaximumBlockCount(LogLinesKept);
    m_status->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_status->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_status->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memoLayout->addWidget(m_memoHeading);
    memoLayout->addWidget(m_status);
    layout->addWidget(m_memoPanel, 1);

    m_bottomPanel = new QWidget(central);
    m_bottomPanel->setObjectName(QStringLiteral("BottomPanel"));
    // The bottom panel has no layout: the buttons sit at fixed coordinates, and resizeEvent keeps
    // the exit button near the right edge.
    m_bottomPanel->setFixedHeight(41);
    m_sync = new QPushButton(QStringLiteral("Sync"), m_bottomPanel);
    m_sync->setObjectName(QStringLiteral("Sync"));
    m_sync->setGeometry(8, 8, 75, 25);
    m_feilkoder = new QPushButton(QStringLiteral("Feilkoder"), m_bottomPanel);
    m_feilkoder->setObjectName(QStringLiteral("Feilkoder"));
    m_feilkoder->setGeometry(96, 8, 75, 25);
    m_avslutt = new QPushButton(QStringLiteral("Avslutt"), m_bottomPanel);
    m_avslutt->setObjectName(QStringLiteral("Avslutt"));
    m_avslutt->setGeometry(200, 8, 75, 25);
    layout->addWidget(m_bottomPanel);
    connect(m_sync, &QPushButton::clicked, this, &TMaskinForm::SyncClick);
    connect(m_feilkoder, &QPushButton::clicked, this, &TMaskinForm::FeilkoderClick);
    connect(m_avslutt, &QPushButton::clicked, this, &TMaskinForm::AvsluttClick);

    setCentralWidget(central);
    resize(640, 480);
}

void TMaskinForm::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    // Keeps the exit button 0.2 of its own width from the right edge: a 640 px window and a 75 px
    // button give 640 − 90 = 550, so the button ends at 625.
    const int left = int(std::lround(width() - 1.2 * m_avslutt->width()));
    m_avslutt->move(left, m_avslutt->y());
}

// A control can send telegrams faster than the window lays out lines one by one, so the
// lines are shown together when the event loop next turns.
void TMaskinForm::AddLine(const QString &line)
{
    m_linesToShow.append(line);
    // Older lines would fall out of the view anyway, so the batch keeps only the newest
    // LogLinesKept.
    if (m_linesToShow.size() > LogLinesKept)
        m_linesToShow.removeFirst();
    // Only one ShowLines is queued at a time, so a burst of a hundred lines costs one append.
    if (!m_showPosted) {
        m_showPosted = true;
        QMetaObject::invokeMethod(this, [this] { ShowLines(); }, Qt::QueuedConnection);
    }
}

void TMaskinForm::ShowLines() const
{
    // Cleared first so a line added after this call queues a fresh ShowLines.
    m_showPosted = false;
    if (m_linesToShow.isEmpty())
        return;
    // One append adds every batched line as its own block.
    m_status->appendPlainText(m_linesToShow.join('\n'));
    m_linesToShow.clear();
}

QStringList TMaskinForm::LogLines() const
{
    // Flushes lines not yet shown so the answer matches what the view is about to display; the
    // ShowLines still queued then finds the list empty.
    ShowLines();
    return m_status->toPlainText().split('\n');
}

// ---- Buttons and menu items ------------------------------------------------------------------

void TMaskinForm::SyncClick()
{
    m_link.Sync();
}

void TMaskinForm::LesDatafilerClick(int tag)
{
    m_link.StartLogTransfer(tag);
}

void TMaskinForm::FeilkoderClick()
{
    emit ErrorCodesRequested();
}

void TMaskinForm::Oppsett1Click()
{
    emit SettingsRequested();
}

void TMaskinForm::Database1Click()
{
    // Proposes Data/Kel.mdb under the program folder for the "Tools" section; the receiver decides
    // what to do with it.
    emit DatabaseSetupRequested(QStringLiteral("Tools"), QStringLiteral("MS Access Database"),
                                QDir(ProgramFolder()).filePath(QStringLiteral("Data/Kel.mdb")));
}

void TMaskinForm::AvsluttClick()
{
    // The exit menu item and the exit button both end here.
    close();
}

} // namespace zelt

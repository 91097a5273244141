/*
 * Shows the mounting station dialog: a fixed-width tab strip for changing the fixture or editing
 * the fixture register sits beside the document retrieval frame, and a row of buttons runs along
 * the bottom. The checks and database writes go through a MountingStation, which SetModules
 * creates only once the database, SAP and routing modules are all given. The form caches the
 * stations, pallet table and hooks so that a station created later still receives them. The
 * register page mirrors a Query over fixture rows of Palett into a grid and edit fields, while
 * m_showingRow stops the form's own updates from being read back as user edits. Edits are held in
 * the query until PostRegister, which runs when the row changes, the page changes, the window
 * hides or the operator chooses save.
 */
#include "SAP.h"

#include "Common.h"
#include "DBUtil.h"
#include "KelHent.h"
#include "Operator.h"
#include "TabVis.h"
#include "Util.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace zelt {

namespace {

// Only the first form constructed is registered here, and the destructor clears it only if it is
// that same form, so SAPForm() never returns a destroyed form.
TSAPForm *instance = nullptr;

const QString Caption = QStringLiteral("Monteringsstasjon - demontering, montering og SAP kommunikasjon");
// The register rows come sorted by fixture and then by individual, and the grid is filled in that
// same order, so a grid row number can be turned into a query position by stepping forward from
// the first record.
const QString RegisterSql = QStringLiteral("Select * From Palett Where Fikstur > 0 Order By Fikstur, Individ");

// The pages of the frame shown when no page visibility is stored: barcode and order.
constexpr int DefaultVisiblePages = 2;

// These values match the order in which the constructor adds the two tabs.
enum FixturePage { ChangePage = 0, RegisterPage = 1 };

// The button is parented to the given widget, and its object name lets it be found by name.
QPushButton *AddButton(QWidget *parent, QLayout *layout, const char *name, const QString &text)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(name));
    layout->addWidget(button);
    return button;
}

} // namespace

TSAPForm::TSAPForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("SAPForm"));
    setWindowTitle(Caption);
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    resize(1060, 640);
    // The settings must be read before the pages are built, because BuildRegisterPage uses
    // m_settings.machine to decide whether the placement group is shown.
    m_settings = ReadMountingSettings();

    m_fiksturPages = new QTabWidget(this);
    m_fiksturPages->setObjectName(QStringLiteral("FiksturPageControl"));
    m_fiksturPages->addTab(BuildFixtureChangePage(), QStringLiteral("Bytt fikstur"));
    m_fiksturPages->addTab(BuildRegisterPage(), QStringLiteral("Fiksturregister"));
    m_fiksturPages->setFixedWidth(300);
    m_frame = new TKelHentFrame(this);

    auto *work = new QHBoxLayout;
    work->addWidget(m_fiksturPages);
    work->addWidget(m_frame, 1);
    auto *buttons = new QHBoxLayout;
    connect(AddButton(this, buttons, "Fil", QStringLiteral("Fil")), &QPushButton::clicked, this, &TSAPForm::FilClick);
    connect(AddButton(this, buttons, "ZIP", QStringLiteral("ZIP")), &QPushButton::clicked, this, &TSAPForm::ZipClick);
    connect(AddButton(this, buttons, "Alarmtest", QStringLiteral("Alarmtest")), &QPushButton::clicked, this,
            &TSAPForm::AlarmtestClick);
    buttons->addStretch(1);
    connect(AddButton(this, buttons, "Avslutt", QStringLiteral("Avslutt")), &QPushButton::clicked, this, &QDialog::close);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(work, 1);
    layout->addLayout(buttons);

    connect(m_fiksturPages, &QTabWidget::currentChanged, this, &TSAPForm::FiksturPageControlChange);
    // Before the modules are set there is no station, so every transfer and document is refused
    // with false.
    m_frame->SetOnBeforeTransfer([this](const QString &workCenter, const QString &code) {
        return m_station && m_station->CheckStationPallet(workCenter, code);
    });
    m_frame->SetOnDocument([this](const QString &code, int fileIndex, const FilRetur &document) {
        return m_station && m_station->AcceptDocument(code, fileIndex, document);
    });
    // The switch of the SAP module to another machine's library lasts one transfer.
    connect(m_frame, &TKelHentFrame::TransferEnded, this, [this] {
        if (m_station)
            m_station->RestoreSapSettings();
    });
    // Whether the settings carry a work centre is checked after the frame is set up, so a missing
    // work centre only produces a warning and the window still opens.
    m_frame->SetupFrame(false, false, MountingChoiceList(m_settings));
    if (m_settings.workCenter.isEmpty())
        ShowMessageBox(SettingsFilePath(), QStringLiteral("WorkCenter er ikke angitt"));
    if (!instance)
        instance = this;
}

TSAPForm::~TSAPForm()
{
    if (instance == this)
        instance = nullptr;
}

TSAPForm *SAPForm()
{
    return instance;
}

QWidget *TSAPForm::BuildFixtureChangePage()
{
    auto *page = new QWidget(this);
    page->setObjectName(QStringLiteral("ByttFikstur"));
    m_fikstur = new QComboBox(page);
    m_fikstur->setObjectName(QStringLiteral("FiksturCombo"));
    m_fikstur->setMaxVisibleItems(25);
    auto *delDemontert = new QPushButton(QStringLiteral("Del demontert"), page);
    delDemontert->setObjectName(QStringLiteral("DelDemontert"));
    auto *fields = new QFormLayout;
    fields->addRow(QStringLiteral("Fikstur/individ:"), m_fikstur);
    auto *layout = new QVBoxLayout(page);
    layout->addLayout(fields);
    layout->addWidget(delDemontert, 0, Qt::AlignLeft);
    layout->addStretch(1);
    // QComboBox::activated fires only on the operator's choice, so the setCurrentIndex call in
    // RefreshFixtureChoice never triggers a fixture change by itself.
    connect(m_fikstur, &QComboBox::activated, this, &TSAPForm::FiksturComboActivated);
    connect(delDemontert, &QPushButton::clicked, this, &TSAPForm::DelDemontertClick);
    return page;
}

QWidget *TSAPForm::BuildRegisterPage()
{
    auto *page = new QWidget(this);
    page->setObjectName(QStringLiteral("Fiksturregister"));
    m_register = new QTableWidget(0, 2, page);
    m_register->setObjectName(QStringLiteral("FiksturGrid"));
    m_register->setHorizontalHeaderLabels({QStringLiteral("Fikstur"), QStringLiteral("Individ")});
    m_register->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    m_register->verticalHeader()->setDefaultSectionSize(22);
    m_register->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_register->setSelectionMode(QAbstractItemView::SingleSelection);

    auto *data = new QGroupBox(QStringLiteral("Fiksturdata"), page);
    data->setObjectName(QStringLiteral("Fiksturdata"));
    auto *dataFields = new QFormLayout(data);
    // Each of the five fields writes to the column of the same name, Data1 to Data5. The column
    // name is captured as a QByteArray by value, so the pointer passed to EditRegister stays valid
    // for as long as the connection exists.
    for (int i = 0; i < 5; ++i) {
        m_data[i] = new QLineEdit(data);
        m_data[i]->setObjectName(QStringLiteral("Data%1").arg(i + 1));
        dataFields->addRow(QStringLiteral("%1:").arg(i + 1), m_data[i]);
        const QByteArray column = QStringLiteral("Data%1").arg(i + 1).toLatin1();
        connect(m_data[i], &QLineEdit::textEdited, this,
                [this, column](const QString &text) { EditRegister(column.constData(), text); });
    }

    m_plassering = new QGroupBox(QStringLiteral("Plassering"), page);
    m_plassering->setObjectName(QStringLiteral("Plassering"));
    m_plasseringButtons = new QButtonGroup(m_plassering);
    auto *places = new QGridLayout(m_plassering);
    const QStringList names = {QStringLiteral("Lager"),    QStringLiteral("Buffer 1"), QStringLiteral("Buffer 2"),
                               QStringLiteral("Buffer 3"), QStringLiteral("Buffer 4"), QStringLiteral("Buffer 5"),
                               QStringLiteral("PartLoad"), QStringLiteral("Kipp 1"),   QStringLiteral("Kipp 2"),
                               QStringLiteral("Truck"),    QStringLiteral("Maskin")};
    // Each button's id is its index in names, and that index is the value stored in BufferNaa.
    // Placing six buttons per column gives "Kipp 1" (index 7) the position row 1, column 1.
    for (int value = 0; value < names.size(); ++value) {
        auto *radio = new QRadioButton(names.at(value), m_plassering);
        m_plasseringButtons->addButton(radio, value);
        places->addWidget(radio, value % 6, value / 6);
    }
    m_plassering->setVisible(m_settings.machine == MountingMachine::PlacementRegister);
    // idClicked reacts only to clicks, not to setChecked, so ShowRegisterRow can set the buttons
    // without writing anything back.
    connect(m_plasseringButtons, &QButtonGroup::idClicked, this, [this](int value) { EditRegister("BufferNaa", value); });

    m_palett = new QLabel(page);
    m_palett->setObjectName(QStringLiteral("PalettNr"));
    auto *palett = new QHBoxLayout;
    palett->addWidget(new QLabel(QStringLiteral("Palett:"), page));
    palett->addWidget(m_palett, 1);

    auto *layout = new QVBoxLayout(page);
    layout->addWidget(m_register, 1);
    layout->addWidget(BuildNavigator());
    layout->addWidget(data);
    layout->addWidget(m_plassering);
    layout->addLayout(palett);
    connect(m_register, &QTableWidget::cellChanged, this, &TSAPForm::RegisterCellChanged);
    connect(m_register, &QTableWidget::currentCellChanged, this,
            [this](int row, int, int previous) { if (row != previous) RegisterRowChanged(row); });
    return page;
}

QWidget *TSAPForm::BuildNavigator()
{
    auto *navigator = new QWidget(this);
    navigator->setObjectName(QStringLiteral("Navigator"));
    auto *layout = new QHBoxLayout(navigator);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    // Every navigator button changes the grid's current cell or calls the register methods. A row
    // move then reaches RegisterRowChanged, which posts the pending edit before the query follows.
    const auto add = [&](const char *name, const QString &text, const QString &tip, auto handler) {
        QPushButton *button = AddButton(navigator, layout, name, text);
        button->setToolTip(tip);
        button->setFixedWidth(28);
        connect(button, &QPushButton::clicked, this, handler);
    };
    const auto count = [this] { return m_register->rowCount(); };
    add("Forste", QStringLiteral("|<"), QStringLiteral("Første"), [this] { m_register->setCurrentCell(0, 0); });
    add("Forrige", QStringLiteral("<"), QStringLiteral("Forrige"),
        [this] { m_register->setCurrentCell(qMax(0, m_register->currentRow() - 1), 0); });
    // The index is clamped to the last row so that the button stops at the end of the grid.
    add("Neste", QStringLiteral(">"), QStringLiteral("Neste"),
        [this, count] { m_register->setCurrentCell(qMin(count() - 1, m_register->currentRow() + 1), 0); });
    add("Siste", QStringLiteral(">|"), QStringLiteral("Siste"), [this, count] { m_register->setCurrentCell(count() - 1, 0); });
    add("Ny", QStringLiteral("+"), QStringLiteral("Ny"), [this] { InsertRegisterRow(); });
    add("Slett", QStringLiteral("-"), QStringLiteral("Slett"), [this] { DeleteRegisterRow(); });
    add("Lagre", QStringLiteral("OK"), QStringLiteral("Lagre"), [this] { PostRegister(); });
    add("Angre", QStringLiteral("X"), QStringLiteral("Angre"), [this] { CancelRegister(); });
    // The register is reread only when the pending edit was stored, so a rejected edit stays on
    // screen.
    add("Oppdater", QStringLiteral("R"), QStringLiteral("Oppdater"), [this] {
        if (PostRegister())
            OpenRegister();
    });
    layout->addStretch(1);
    return navigator;
}

// Each call discards the old station. A new one is made only when all three modules are given, and
// it receives every cached setting, so the setters may be called before or after this one. The
// frame is always given the modules, even when they are null.
void TSAPForm::SetModules(TDBModule *db, TSAPDataModul *sap, TRoutingModul *routing)
{
    m_db = db;
    m_station.reset();
    if (db && sap && routing) {
        m_station = std::make_unique<MountingStation>(*db, *sap, *routing);
        m_station->SetSettings(m_settings);
        m_station->SetStations(m_station1, m_station2, m_station3);
        m_station->SetPalletTable(m_pallets);
        m_station->SetLoadDirect(m_loadDirect);
        m_station->SetOrderTransfer(m_orderTransfer);
    }
    m_frame->SetSapModule(sap);
    m_frame->SetDatabase(db);
}

void TSAPForm::SetStations(int station1, int station2, int station3)
{
    m_station1 = station1;
    m_station2 = station2;
    m_station3 = station3;
    if (m_station)
        m_station->SetStations(station1, station2, station3);
}

void TSAPForm::SetPalletTable(Query *pallets)
{
    m_pallets = pallets;
    if (m_station)
        m_station->SetPalletTable(pallets);
}

void TSAPForm::SetLoadDirect(MountingStation::LoadDirectHook hook)
{
    // The hook is kept as a copy so that a station created by a later SetModules call gets it too;
    // only the copy passed to the current station is moved.
    m_loadDirect = hook;
    if (m_station)
        m_station->SetLoadDirect(std::move(hook));
}

void TSAPForm::SetOrderTransfer(MountingStation::OrderTransferHook hook)
{
    m_orderTransfer = hook;
    if (m_station)
        m_station->SetOrderTransfer(std::move(hook));
}

void TSAPForm::Open()
{
    // Rereads whichever fixture page is showing: it reopens the register or reloads the combo box.
    FiksturPageControlChange(m_fiksturPages->currentIndex());
    m_frame->ShowFirstPage(false);
    ApplyPageVisibility(*m_frame->PageControl(), DefaultVisiblePages);
    show();
    raise();
    activateWindow();
}

void TSAPForm::hideEvent(QHideEvent *event)
{
    // Closing the register also posts what was typed in it, so hiding the window does not lose an
    // edit.
    CloseRegister();
    QDialog::hideEvent(event);
}

void TSAPForm::FiksturPageControlChange(int index)
{
    // Switching to the fixture change page closes the register, which posts it first, because the
    // fixture choices are read through the station rather than through this query.
    if (index == ChangePage) {
        CloseRegister();
        RefreshFixtureChoice();
    } else {
        OpenRegister();
    }
}

void TSAPForm::RefreshFixtureChoice()
{
    m_fikstur->clear();
    if (!m_station)
        return;
    for (const FixtureChoice &choice : m_station->FixtureChoices())
        m_fikstur->addItem(choice.navn, choice.palett);
    // If the station's current choice is not in the list, findData gives -1, and qMax selects the
    // first item instead.
    m_fikstur->setCurrentIndex(qMax(0, m_fikstur->findData(m_station->CurrentFixtureChoice())));
}

void TSAPForm::FiksturComboActivated(int index)
{
    if (!m_station)
        return;
    m_station->ChangeFixture(m_fikstur->itemData(index).toInt());
    // The list is reread after the change so that the combo box shows the result as the station
    // sees it.
    RefreshFixtureChoice();
}

void TSAPForm::DelDemontertClick()
{
    if (m_station)
        m_station->PartRemoved();
}

QString TSAPForm::ChooseFile()
{
    Prompt choice;
    choice.kind = PromptKind::OpenFile;
    choice.caption = QStringLiteral("Åpne");
    const Answer answer = Operator().Ask(choice, this);
    // A cancelled dialog gives an empty string, which the callers treat as "no file".
    return answer.Accepted() ? answer.text : QString();
}

void TSAPForm::FilClick()
{
    if (!m_station)
        return;
    // A pallet number of 0 means no pallet is ready for mounting, so no file is asked for.
    const int pallet = m_station->ReadyMountingPallet();
    if (pallet == 0)
        return;
    const QString file = ChooseFile();
    if (!file.isEmpty())
        m_station->LoadProgramFile(pallet, file);
}

void TSAPForm::ZipClick()
{
    // What the button is to do with the archive is not settled; it only offers the choice.
    ChooseFile();
}

void TSAPForm::AlarmtestClick()
{
    if (m_station)
        m_station->SendTestAlert();
}

void TSAPForm::OpenRegister()
{
    // Closing first posts and drops any earlier query. An open that fails is reported, and the
    // grid then stays empty, because FillRegisterGrid lists only an open query.
    CloseRegister();
    if (!m_db)
        return;
    m_registerQuery = std::make_unique<Query>(m_db->InternBase, RegisterSql);
    if (!m_registerQuery->Open())
        ShowMessageBox(QStringLiteral("Fiksturregister"), m_registerQuery->LastError(), this);
    FillRegisterGrid();
}

void TSAPForm::CloseRegister()
{
    if (!m_registerQuery)
        return;
    // Leaving the register keeps what was typed.
    PostRegister();
    // After the reset FillRegisterGrid finds no query, so the grid is emptied and the data fields
    // are disabled.
    m_registerQuery.reset();
    FillRegisterGrid();
}

void TSAPForm::FillRegisterGrid()
{
    // The guard is set while rows are rewritten so that cellChanged does not turn the filling into
    // edits.
    m_showingRow = true;
    // The query's position is saved before the loop leaves it at Eof. It is restored afterwards
    // and clamped to the last row, so a position of 7 with only 5 rows becomes row 4. On an empty
    // grid the row is -1, which leaves the query at Eof, and the fields show empty and disabled.
    const int current = m_registerQuery ? m_registerQuery->RecNo() : 0;
    m_register->setRowCount(0);
    if (m_registerQuery && m_registerQuery->IsOpen()) {
        m_register->setRowCount(m_registerQuery->RecordCount());
        int row = 0;
        for (m_registerQuery->First(); !m_registerQuery->Eof(); m_registerQuery->Next(), ++row) {
            m_register->setItem(row, 0, new QTableWidgetItem(m_registerQuery->FieldText(QStringLiteral("Fikstur"))));
            m_register->setItem(row, 1, new QTableWidgetItem(m_registerQuery->FieldText(QStringLiteral("Individ"))));
        }
    }
    m_showingRow = false;
    MoveRegister(qMin(current, m_register->rowCount() - 1));
}

// The query is positioned by stepping Next from First, row times. This matches the grid row only
// because the grid was filled in the query's order.
void TSAPForm::MoveRegister(int row)
{
    if (m_registerQuery && row >= 0) {
        m_registerQuery->First();
        for (int i = 0; i < row; ++i)
            m_registerQuery->Next();
        m_showingRow = true;
        m_register->setCurrentCell(row, m_register->currentColumn() < 0 ? 0 : m_register->currentColumn());
        m_showingRow = false;
    }
    ShowRegisterRow();
}

void TSAPForm::ShowRegisterRow()
{
    m_showingRow = true;
    // A record that is being edited counts as a row even at Eof. This covers a record just
    // appended by InsertRegisterRow.
    const bool hasRow = m_registerQuery && (m_registerQuery->IsEditing() || !m_registerQuery->Eof());
    for (int i = 0; i < 5; ++i)
        m_data[i]->setText(hasRow ? m_registerQuery->FieldText(QStringLiteral("Data%1").arg(i + 1)) : QString());
    const int place = hasRow ? m_registerQuery->FieldInt(QStringLiteral("BufferNaa")) : -1;
    // An exclusive group cannot uncheck its checked button, so exclusivity is turned off while the
    // buttons are set. That lets every button end up unchecked when there is no row, or when
    // BufferNaa matches no id.
    m_plasseringButtons->setExclusive(false);
    for (QAbstractButton *button : m_plasseringButtons->buttons())
        button->setChecked(m_plasseringButtons->id(button) == place);
    m_plasseringButtons->setExclusive(true);
    m_palett->setText(hasRow ? m_registerQuery->FieldText(QStringLiteral("Palett")) : QString());
    for (QWidget *control : std::initializer_list<QWidget *>{m_data[0], m_data[1], m_data[2], m_data[3], m_data[4], m_plassering})
        control->setEnabled(hasRow);
    m_showingRow = false;
}

// When posting fails, the query stays on the record being edited and the move is not made there.
void TSAPForm::RegisterRowChanged(int row)
{
    if (m_showingRow || !m_registerQuery)
        return;
    // A row being edited is stored before another is shown, as in any register.
    if (!PostRegister())
        return;
    MoveRegister(row);
}

void TSAPForm::RegisterCellChanged(int row, int column)
{
    if (m_showingRow || !m_registerQuery || row != m_register->currentRow())
        return;
    // The cell text is read as a whole number once blanks are trimmed. " 12 " gives 12, while "1a"
    // or an empty cell gives a null QVariant, which clears the field.
    const QString text = m_register->item(row, column) ? m_register->item(row, column)->text() : QString();
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    EditRegister(column == 0 ? "Fikstur" : "Individ", ok ? QVariant(value) : QVariant());
}

void TSAPForm::EditRegister(const char *column, const QVariant &value)
{
    // Nothing is written when there is no record, that is when the query is at Eof and not
    // editing. The first change on a record puts the query into edit mode.
    if (m_showingRow || !m_registerQuery || (!m_registerQuery->IsEditing() && m_registerQuery->Eof()))
        return;
    if (!m_registerQuery->IsEditing())
        m_registerQuery->Edit();
    m_registerQuery->SetField(QString::fromLatin1(column), value);
}

bool TSAPForm::PostRegister()
{
    // Nothing pending counts as success. Without a station, or when PrepareFixtureRecord rejects
    // the record, the record stays in edit mode and nothing is stored.
    if (!m_registerQuery || !m_registerQuery->IsEditing())
        return true;
    if (!m_station || !m_station->PrepareFixtureRecord(*m_registerQuery))
        return false;
    if (!m_registerQuery->Post()) {
        ShowMessageBox(QStringLiteral("Fiksturregister"), m_registerQuery->LastError(), this);
        return false;
    }
    // A successful post rebuilds the grid so that it shows the stored values and the sort order.
    FillRegisterGrid();
    return true;
}

void TSAPForm::InsertRegisterRow()
{
    // Any pending edit must be stored first; if it is rejected, no new row is added.
    if (!m_registerQuery || !m_registerQuery->IsOpen() || !PostRegister())
        return;
    m_registerQuery->Append();
    // A new fixture starts at placement 0, the first button in the placement list.
    m_registerQuery->SetField(QStringLiteral("BufferNaa"), 0);
    // The empty grid row is made current under the guard. Otherwise RegisterRowChanged would fire
    // and try to post the blank new record at once.
    m_showingRow = true;
    const int row = m_register->rowCount();
    m_register->setRowCount(row + 1);
    m_register->setItem(row, 0, new QTableWidgetItem);
    m_register->setItem(row, 1, new QTableWidgetItem);
    m_register->setCurrentCell(row, 0);
    m_showingRow = false;
    ShowRegisterRow();
}

void TSAPForm::DeleteRegisterRow()
{
    if (!m_registerQuery)
        return;
    // While a record is being edited, the delete button discards the edit or the new row instead
    // of deleting the stored record.
    if (m_registerQuery->IsEditing()) {
        CancelRegister();
        return;
    }
    if (!m_registerQuery->Eof() && !m_registerQuery->Delete())
        ShowMessageBox(QStringLiteral("Fiksturregister"), m_registerQuery->LastError(), this);
    FillRegisterGrid();
}

void TSAPForm::CancelRegister()
{
    if (!m_registerQuery)
        return;
    m_registerQuery->Cancel();
    FillRegisterGrid();
}

} // namespace zelt

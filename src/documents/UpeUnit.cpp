/*
 * Edits the [Program] UPE setting, the choices of the drop-downs, in a six-column grid.
 * ParseUpeText cuts the stored text into lines and lets ChoiceOfLine read each. BuildUpeText does
 * the reverse after dropping separators typed into cells. TUpeForm loads the grid, lets the
 * operator edit it, and saves either when OK is clicked or when an answer is accepted through
 * ExecThroughOperator. The grid gains a row whenever its last row becomes current, so there is
 * always room for a new choice.
 */
#include "UpeUnit.h"

#include "Common.h"
#include "KelRegler.h"
#include "Operator.h"
#include "OperatorDialog.h"
#include "Util.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

namespace zelt {

namespace {

// The order matches the header labels and the UpeRow fields; LoadChoices indexes its cell array by
// these values.
enum Column { Beskrivelse, DocPart, Ext, WorkCenter, Machine, Id, ColumnCount };
constexpr int EmptyRowsBelow = 4;

const QString ProgramSection = QStringLiteral("Program");
const QString UpeKey = QStringLiteral("UPE");

// The work centre also loses "/", because "/" joins work centre and machine in the stored field.
QString WithoutSeparators(QString cell, bool workCenter)
{
    cell.remove(QRegularExpression(workCenter ? QStringLiteral("[;/\\t\\r\\n]") : QStringLiteral("[;\\t\\r\\n]")));
    return cell;
}

// The cell editors refuse the separators of the stored text as they are typed.
class CellDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QWidget *editor = QStyledItemDelegate::createEditor(parent, option, index);
        if (auto *line = qobject_cast<QLineEdit *>(editor)) {
            // The validator must match the whole text, so an editor refuses the same separators
            // that WithoutSeparators would drop.
            const QString allowed = index.column() == WorkCenter ? QStringLiteral("[^;/\\t\\r\\n]*")
                                                                 : QStringLiteral("[^;\\t\\r\\n]*");
            line->setValidator(new QRegularExpressionValidator(QRegularExpression(allowed), line));
        }
        return editor;
    }
};

} // namespace

std::vector<UpeRow> ParseUpeText(const QString &text)
{
    std::vector<UpeRow> rows;
    // A tab ends a line too, because BuildUpeText puts a tab before the first PDF row in place of
    // a carriage return.
    static const QRegularExpression lineEnd(QStringLiteral("[\\t\\r]"));
    for (const QString &line : text.split(lineEnd, Qt::SkipEmptyParts)) {
        const DocumentChoice choice = ChoiceOfLine(line);
        rows.push_back({choice.label, choice.documentPart, choice.extension, choice.workCenter, choice.machine,
                        choice.code});
    }
    return rows;
}

QString BuildUpeText(const std::vector<UpeRow> &rows)
{
    QString text;
    bool pdfSeen = false;
    for (const UpeRow &row : rows) {
        const QString description = WithoutSeparators(row.description, false);
        if (description.isEmpty())
            continue;
        const QString extension = WithoutSeparators(row.extension, false);
        // Only the first PDF row is marked: the carriage return ending the row before it becomes a
        // tab, or, when it is the first kept row, the text starts with a tab. Later PDF rows end
        // and start like any other.
        if (!pdfSeen && extension.toUpper() == QLatin1String("PDF")) {
            pdfSeen = true;
            if (text.isEmpty())
                text = QStringLiteral("\t");
            else
                text[text.size() - 1] = QLatin1Char('\t');
        }
        const QString machine = WithoutSeparators(row.machine, false);
        QString workCenter = WithoutSeparators(row.workCenter, true);
        // Work centre "WC1" with machine "M2" is stored as "WC1/M2"; without a machine it stays
        // "WC1".
        if (!machine.isEmpty())
            workCenter += QLatin1Char('/') + machine;
        // Five fields in the order description, document part, extension, work centre and
        // identifier, each row ended by a carriage return.
        text += QStringList{description, WithoutSeparators(row.documentPart, false), extension, workCenter,
                            WithoutSeparators(row.identifier, false)}
                    .join(QLatin1Char(';'))
            + QLatin1Char('\r');
    }
    return text;
}

TUpeForm::TUpeForm(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("UpeForm"));
    setWindowTitle(QStringLiteral("Oppsett av valg i dropdown"));
    m_grid = new QTableWidget(0, ColumnCount, this);
    m_grid->setObjectName(QStringLiteral("Grid"));
    m_grid->setHorizontalHeaderLabels({QStringLiteral("Beskrivelse"), QStringLiteral("DocPart"), QStringLiteral("Ext."),
                                       QStringLiteral("WorkCenter"), QStringLiteral("Machine"), QStringLiteral("ID")});
    m_grid->verticalHeader()->setVisible(false);
    m_grid->setTabKeyNavigation(true);
    m_grid->setItemDelegate(new CellDelegate(m_grid));
    m_grid->setColumnWidth(Beskrivelse, 300);
    for (int column = DocPart; column < ColumnCount; ++column)
        m_grid->setColumnWidth(column, 90);
    // Room for the 300-pixel description column and five 90-pixel columns, plus both frame edges
    // and 20 pixels to spare.
    m_grid->setMinimumWidth(300 + 5 * 90 + 2 * m_grid->frameWidth() + 20);

    const OkCancelButtons buttons = AddOkCancelButtons(*this, QStringLiteral("Avslutt"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_grid, 1);
    layout->addLayout(buttons.row);
    resize(780, 320);

    connect(buttons.ok, &QPushButton::clicked, this, &TUpeForm::OkClick);
    // The first argument of currentCellChanged is the new current row.
    connect(m_grid, &QTableWidget::currentCellChanged, this, [this](int row) { CellSelected(row); });
}

TUpeForm::~TUpeForm() = default;

bool TUpeForm::EditChoices()
{
    LoadChoices();
    Prompt prompt;
    prompt.caption = windowTitle();
    prompt.style = MbOkCancel;
    // On the desktop "OK" stores the grid itself; through the seam an accepted answer does.
    bool saveFailed = false;
    const bool accepted = ExecThroughOperator(*this, prompt, [this, &saveFailed](const Answer &given) {
        if (given.Accepted())
            saveFailed = !SaveChoices();
    });
    // True only when accepted and any save made for that answer succeeded.
    return accepted && !saveFailed;
}

void TUpeForm::LoadChoices()
{
    const std::vector<UpeRow> rows = ParseUpeText(ReadIniString(ProgramSection, UpeKey, QString(), true));
    m_grid->clearContents();
    // Four empty rows below the stored ones give room for new choices.
    m_grid->setRowCount(int(rows.size()) + EmptyRowsBelow);
    for (int r = 0; r < int(rows.size()); ++r) {
        const UpeRow &row = rows[size_t(r)];
        const QString cells[] = {row.description, row.documentPart, row.extension, row.workCenter, row.machine,
                                 row.identifier};
        for (int column = 0; column < ColumnCount; ++column)
            m_grid->setItem(r, column, new QTableWidgetItem(cells[column]));
    }
}

bool TUpeForm::SaveChoices()
{
    // The text is encoded before it is written; a failed write names the settings file and returns
    // false.
    if (WriteIniString(ProgramSection, UpeKey, EncodeControlNames(BuildUpeText(GridRows()))))
        return true;
    ShowStyledMessageBox(this, windowTitle(), QStringLiteral("Kan ikke skrive til ") + SettingsFilePath(), MbIconError);
    return false;
}

void TUpeForm::OkClick()
{
    // A failed save keeps the window open, so the edits are not lost.
    if (SaveChoices())
        accept();
}

void TUpeForm::CellSelected(int row)
{
    // Entering the last row appends another, so an empty row always lies below the cursor.
    if (row == m_grid->rowCount() - 1)
        m_grid->insertRow(m_grid->rowCount());
}

std::vector<UpeRow> TUpeForm::GridRows() const
{
    const auto cell = [this](int row, int column) {
        const QTableWidgetItem *item = m_grid->item(row, column);
        // Cells never edited have no item and read as empty; trimming makes a description of
        // blanks count as empty, so BuildUpeText drops that row.
        return item ? item->text().trimmed() : QString();
    };
    std::vector<UpeRow> rows;
    for (int r = 0; r < m_grid->rowCount(); ++r)
        rows.push_back({cell(r, Beskrivelse), cell(r, DocPart), cell(r, Ext), cell(r, WorkCenter), cell(r, Machine),
                        cell(r, Id)});
    return rows;
}

} // namespace zelt

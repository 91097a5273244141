#pragma once
// UpeUnit: the drop-down setup window TUpeForm.
#include <QDialog>
#include <QString>

#include <vector>

class QTableWidget;

namespace zelt {

// One row of the drop-down set-up.
struct UpeRow
{
    QString description;
    QString documentPart;
    QString extension;
    QString workCenter;
    QString machine;
    QString identifier;
};

// The rows of a decoded [Program] UPE text: lines cut at each tab or carriage return,
// empty lines skipped.
std::vector<UpeRow> ParseUpeText(const QString &text);

// The decoded UPE text of the rows: rows without a description are skipped, the first
// PDF row comes after a tab that takes the place of the carriage return before it.
// Separators inside a cell (";", tab, line ends, and "/" in the work centre) are
// dropped, so a typed separator cannot split or shift the stored lines.
QString BuildUpeText(const std::vector<UpeRow> &rows);

// The set-up grid of the choices offered in the retrieval frame's drop-downs.
class TUpeForm : public QDialog
{
    Q_OBJECT

public:
    explicit TUpeForm(QWidget *parent = nullptr);
    ~TUpeForm() override;

    // Loads the setting, lets the operator edit it and stores it after OK; true after OK.
    bool EditChoices();

    // Fills the grid from [Program] UPE with four empty rows below.
    void LoadChoices();
    // Writes the grid to [Program] UPE; false when the settings file could not be written.
    bool SaveChoices();

    QTableWidget *Grid() const { return m_grid; }

private:
    void OkClick();
    void CellSelected(int row);
    std::vector<UpeRow> GridRows() const;

    QTableWidget *m_grid = nullptr;
};

} // namespace zelt

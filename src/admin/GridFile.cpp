/*
 * Grid export and import do nothing unless the row set is open and a file was chosen. They run the
 * transfer under a wait cursor, show any error in the general error box and move the view to its
 * first row. Only a failed export skips that move.
 */
#include "GridFile.h"

#include "Common.h"
#include "Cursor.h"
#include "DbNavigator.h"
#include "FilDialog.h"
#include "Operator.h"
#include "RowSet.h"
#include "TabText.h"

#include <QTableView>

namespace zelt {

namespace {
const QString TabFilter = QStringLiteral("Tab-separert (*.TXT *.Txt *.txt);;Alle filer (*)");
}

void SaveGridRowsAs(QWidget *owner, QTableView *view, RowSetModel &rows)
{
    if (!rows.IsOpen())
        return;
    const QString path = ChooseSaveFile(owner, QStringLiteral("Lagre som"), QString(), TabFilter, QStringLiteral("Txt"));
    if (path.isEmpty())
        return;
    CursorOverride hourglass(Qt::WaitCursor);
    const ExportResult result = ExportRows(rows, path);
    // The cursor is released before any message box, so the person does not answer under an
    // hourglass.
    hourglass.Release();
    if (!result.ok) {
        ShowGeneralError(result.error, owner);
        return;
    }
    const QString warning = ExportWarning(result);
    if (!warning.isEmpty())
        ShowStyledMessageBox(owner, QStringLiteral("Lagre som"), warning, MbOk | MbIconWarning);
    GridNavigator::MoveTo(view, 0);
}

void ImportGridRows(QWidget *owner, QTableView *view, RowSetModel &rows)
{
    if (!rows.IsOpen())
        return;
    const QString path = ChooseOpenFile(owner, QStringLiteral("Importer fil"), QString(), TabFilter);
    if (path.isEmpty())
        return;
    CursorOverride hourglass(Qt::WaitCursor);
    // Each failing line and field is put to the person, and only a Yes lets the import go on.
    const ImportResult result = ImportRows(rows, path, [owner](const ImportProblem &problem) {
        const QString caption = QStringLiteral("Feil med linje %1, felt %2").arg(problem.line).arg(problem.field);
        return AskOperator(caption, QStringLiteral("Fortsette import ?"), MbYesNo | MbIconQuestion, owner) == IdYes;
    });
    hourglass.Release();
    if (!result.ok)
        ShowGeneralError(result.error, owner);
    GridNavigator::MoveTo(view, 0);
}

} // namespace zelt

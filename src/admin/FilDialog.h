#pragma once
// FilDialog: the file questions of the service windows, through the operator seam.
#include <QString>

class QWidget;

namespace zelt {

// The file dialogs of the service windows, asked through the operator seam. A filter is
// given in Qt's form ("SQL-filer (*.SQL *.sql);;Alle filer (*)"). Both answer an empty
// text when the person cancels.
QString ChooseOpenFile(QWidget *owner, const QString &caption, const QString &folder, const QString &filter);

// A chosen name without an extension gets the default extension (without its dot).
QString ChooseSaveFile(QWidget *owner, const QString &caption, const QString &folder, const QString &filter,
                       const QString &defaultExtension);

} // namespace zelt

#pragma once
// VelgDlg: the list choice window TSelectForm.
#include <QDialog>
#include <QStringList>

class QListWidget;
class QListWidgetItem;
class QPushButton;

namespace zelt {

// The items of a list text separated by ";": an empty item between two separators
// stays in the list, a final separator adds no item.
QStringList SplitItemList(const QString &listText);

// Offers a list of items to pick one from.
class TSelectForm : public QDialog
{
    Q_OBJECT

public:
    explicit TSelectForm(QWidget *parent = nullptr);
    ~TSelectForm() override;

    // Shows the items modally; the choice is the selected item's text (empty when none
    // is selected) whatever closed the dialog. True when OK was pressed or an item was
    // double-clicked.
    bool SelectItem(const QString &caption, const QString &itemList, QString &choice);

    bool DoubleClicked() const { return m_doubleClicked; }

private:
    void ListBox1DblClick(QListWidgetItem *item);

    QListWidget *m_list = nullptr;
    QPushButton *m_ok = nullptr;
    bool m_doubleClicked = false;
};

} // namespace zelt

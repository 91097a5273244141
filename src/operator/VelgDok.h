#pragma once
// VelgDok: the document choice window TVelgDokForm.
#include <QDialog>

class QListWidget;
class QPushButton;

namespace zelt {

// The outcome of a choice from a list: the chosen item's text and its position from 0.
struct ListChoice
{
    bool chosen = false;
    QString item;
    int index = -1;
};

// Lets the operator pick one file or document from a list.
class TVelgDokForm : public QDialog
{
    Q_OBJECT

public:
    explicit TVelgDokForm(QWidget *parent = nullptr);
    ~TVelgDokForm() override;

    // The list text holds the items separated by ";"; preselect is the position (from
    // 0) of the item selected at the start, ignored when outside the list. An empty
    // list is reported to the operator and cancelled without opening the window.
    ListChoice ChooseFromList(const QString &caption, const QString &listText, int preselect);

private:
    QListWidget *m_list = nullptr;
    QPushButton *m_ok = nullptr;
};

} // namespace zelt

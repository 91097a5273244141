#pragma once
// VisFil: the file viewer TVisFilForm.
#include <QDialog>

class QPlainTextEdit;
class QPushButton;

namespace zelt {

// The file viewer: shows a program text read-only under its file name, optionally with
// the button that hands it on for transfer.
class TVisFilForm : public QDialog
{
    Q_OBJECT

public:
    explicit TVisFilForm(QWidget *parent = nullptr);
    ~TVisFilForm() override;

    // Fills caption and text; line ends of either kind (CR, LF, CRLF) are shown as lines.
    void ShowFile(const QString &fileName, const QString &text);

    // Shows the viewer modally; true when it was closed with "Overfør".
    bool ShowViewer(bool withTransfer);

    QPlainTextEdit *Linjer() const { return m_linjer; }
    QPushButton *Send() const { return m_send; }
    QPushButton *Lukk() const { return m_lukk; }

private:
    QPlainTextEdit *m_linjer = nullptr;
    QPushButton *m_send = nullptr;
    QPushButton *m_lukk = nullptr;
};

// The single instance (nullptr before it is created).
TVisFilForm *VisFilForm();

} // namespace zelt

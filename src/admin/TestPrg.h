#pragma once
// TestPrg: the test program window TTestProgramForm.
#include <QDialog>

#include <functional>

class QLineEdit;
class QPushButton;

namespace zelt {

class TVisFilForm;

// The test program window: logs on to the test program folder with a user name and
// password, reads a ".DNC" file there, shows it and offers it for transfer to the
// machine. The share is disconnected again on every road out of the logon.
class TTestProgramForm : public QDialog
{
    Q_OBJECT

public:
    // Sends a named program text to the control.
    using TransferOperation = std::function<void(const QString &name, const QString &program)>;

    explicit TTestProgramForm(QWidget *parent = nullptr);
    ~TTestProgramForm() override;

    // What the machine status window hands over.
    void SetTransferOperation(TransferOperation transfer) { m_transfer = std::move(transfer); }
    // The viewer that shows the program (the single file viewer unless another is set).
    void SetViewer(TVisFilForm *viewer) { m_viewer = viewer; }

    QString TestFolder() const { return m_testFolder; }

    // Reads the test folder from the settings and shows the window modally, or says
    // that the folder must be set.
    void OpenTestProgram();

    void BrukerChange();
    void OKBtnClick();

    QLineEdit *Bruker() const { return m_bruker; }
    QLineEdit *Passord() const { return m_passord; }
    QLineEdit *FilNavn() const { return m_filNavn; }
    QPushButton *OKBtn() const { return m_ok; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void FormShow();
    void PassordKeyPress();
    QString ProgramPath(const QString &name) const;
    void ShowProgram(const QString &file, const QString &text);

    QString m_testFolder;
    TransferOperation m_transfer;
    TVisFilForm *m_viewer = nullptr;
    QLineEdit *m_bruker = nullptr;
    QLineEdit *m_passord = nullptr;
    QLineEdit *m_filNavn = nullptr;
    QPushButton *m_ok = nullptr;
};

// The single instance (nullptr before it is created).
TTestProgramForm *TestProgramForm();

} // namespace zelt

#pragma once
// CimbusU: the machine communication window TMaskinForm: a view of the link engine's log with its buttons and menus.
#include <QMainWindow>
#include <QStringList>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QWidget;

namespace zelt {

class MachineLink;

// The machine communication window: a view over the link engine (MachineLink). It shows
// the communication log and forwards the operator's "Sync", the log file transfers of
// the menu, and the requests for the error codes, the settings and the database setup.
// The automation windows extend it with their own buttons.
class TMaskinForm : public QMainWindow
{
    Q_OBJECT

public:
    explicit TMaskinForm(MachineLink &link, QWidget *parent = nullptr);
    ~TMaskinForm() override;

    MachineLink &Link() const { return m_link; }

    // The lines the log shows.
    QStringList LogLines() const;

    // ---- Buttons and menu items ------------------------------------------------------------
    void SyncClick();
    void FeilkoderClick();
    void Oppsett1Click();
    void Database1Click();
    void AvsluttClick();
    void LesDatafilerClick(int tag);

signals:
    // The operator asked for the database connection setup of a settings section.
    void DatabaseSetupRequested(const QString &section, const QString &sourceKind, const QString &proposedFile);
    // The operator asked for the error code list, and for the communication parameters.
    void ErrorCodesRequested();
    void SettingsRequested();

protected:
    void resizeEvent(QResizeEvent *event) override;

    // The panels and the heading the automation windows add to or change.
    QWidget *BottomPanel() const { return m_bottomPanel; }
    QLabel *MemoHeading() const { return m_memoHeading; }
    QPushButton *FeilkoderButton() const { return m_feilkoder; }

private:
    void BuildWindow();
    void AddLine(const QString &line);
    void ShowLines() const;

    MachineLink &m_link;
    // Log lines added since the window last laid its lines out.
    mutable QStringList m_linesToShow;
    mutable bool m_showPosted = false;

    QWidget *m_bottomPanel = nullptr;
    QPushButton *m_sync = nullptr;
    QPushButton *m_feilkoder = nullptr;
    QPushButton *m_avslutt = nullptr;
    QWidget *m_memoPanel = nullptr;
    QLabel *m_memoHeading = nullptr;
    QPlainTextEdit *m_status = nullptr;
};

} // namespace zelt

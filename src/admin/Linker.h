#pragma once
// Linker: the machine links window TLinkForm.
#include <QDialog>
#include <QList>

class QLabel;
class QNetworkAccessManager;
class QPushButton;
class QTabWidget;
class QTextBrowser;
class QUrl;
class QWidget;

namespace zelt {

// The machine links window: one tab per web page configured in the settings file, each
// shown in a light text view where the page is simple enough (no browser engine, no
// scripts), always with the offer to open it in the desktop's browser; and a row of
// buttons that open configured programs, documents or addresses.
class TLinkForm : public QDialog
{
    Q_OBJECT

public:
    explicit TLinkForm(QWidget *parent = nullptr);
    ~TLinkForm() override;

    // Shows the window modally (the control frame's "Linker").
    void ShowLinks();

    QTabWidget *Pages() const { return m_pages; }
    const QList<QPushButton *> &Buttons() const { return m_buttons; }
    QPushButton *Avslutt() const { return m_avslutt; }
    // The light view of page n (from 0).
    QTextBrowser *View(int page) const;

    // Opens a page's address in the desktop's browser.
    void OpenInBrowser(int page);

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void FormShow();
    void AddPage(const QString &address, const QString &heading);
    void AddButton(int number, const QString &target, const QString &heading);
    void Load(QTextBrowser *view, const QUrl &address);
    void OpenTarget(const QString &target, const QString &caption);
    void PlaceAvslutt();
    void PlaceButtons();
    void ShowHowToAddLinks();

    QTabWidget *m_pages = nullptr;
    QWidget *m_bottomPanel = nullptr;
    QPushButton *m_avslutt = nullptr;
    QList<QPushButton *> m_buttons;
    QStringList m_addresses;
    QNetworkAccessManager *m_network = nullptr;
    QLabel *m_hint = nullptr;
};

// The single instance (nullptr before it is created).
TLinkForm *LinkForm();

} // namespace zelt

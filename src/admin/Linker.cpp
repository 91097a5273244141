/*
 * A dialog whose tabs and buttons come from numbered entries of the settings file, read on showing
 * whenever no tab or button is in place. Each tab loads its address into a text view that fetches
 * no resources: local files are read directly, http and https pages go through one shared network
 * manager, and other schemes or content types get an error page. The tab's button and links inside
 * the page hand the address to the desktop through LaunchFile. With no entries a hint tab explains
 * the settings format; it is removed, and the settings reread, on the next showing.
 */
#include "Linker.h"

#include "Common.h"
#include "Operator.h"
#include "OperatorDialog.h"
#include "Shell.h"
#include "Util.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QStringDecoder>
#include <QTabWidget>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace zelt {

namespace {

// Set by the first form constructed and cleared only by that form's destructor; later forms never
// replace it.
TLinkForm *instance = nullptr;
// Pixel sizes of the bottom panel: a button's minimum and maximum width, its height, and the fixed
// panel height.
constexpr int ButtonWidth = 75;
constexpr int WidestButton = 200;
constexpr int ButtonHeight = 25;
constexpr int PanelHeight = 41;

// A text view that shows a page's text and layout only: it fetches nothing the page
// names (pictures, style sheets, local files), so a page cannot reach past itself.
class LightView : public QTextBrowser
{
public:
    // View finds this widget inside a tab page by its object name; links are not followed here but
    // reported through anchorClicked.
    explicit LightView(QWidget *parent) : QTextBrowser(parent)
    {
        setObjectName(QStringLiteral("Browser"));
        setOpenLinks(false);
    }

    // Every resource request gets an empty answer, whatever its type or address, so images and
    // style sheets stay blank.
    QVariant loadResource(int, const QUrl &) override { return {}; }
};

// Both texts are HTML-escaped, since either may hold markup characters from the settings file or a
// network error.
QString ErrorPage(const QString &address, const QString &error)
{
    return QStringLiteral("<h3>Siden kan ikke vises</h3><p>%1</p><p>%2</p>")
        .arg(address.toHtmlEscaped(), error.toHtmlEscaped());
}

// An address naming an existing file becomes an absolute file URL; anything else is left to Qt's
// guess, so a bare host name gets the http scheme.
QUrl AddressUrl(const QString &address)
{
    if (QFileInfo::exists(address))
        return QUrl::fromLocalFile(QFileInfo(address).absoluteFilePath());
    return QUrl::fromUserInput(address);
}

} // namespace

TLinkForm *LinkForm() { return instance; }

TLinkForm::TLinkForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("LinkForm"));
    setWindowTitle(QStringLiteral("Aktuelle maskinlinker"));
    resize(820, 600);
    m_network = new QNetworkAccessManager(this);
    m_pages = new QTabWidget(this);
    m_pages->setObjectName(QStringLiteral("PageControl"));
    m_bottomPanel = new QWidget(this);
    m_bottomPanel->setObjectName(QStringLiteral("BottomPanel"));
    m_bottomPanel->setFixedHeight(PanelHeight);
    m_avslutt = new QPushButton(QStringLiteral("Avslutt"), m_bottomPanel);
    m_avslutt->setObjectName(QStringLiteral("Avslutt"));
    m_avslutt->setGeometry(0, 8, ButtonWidth, ButtonHeight);
    connect(m_avslutt, &QPushButton::clicked, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_pages, 1);
    layout->addWidget(m_bottomPanel);
    if (!instance)
        instance = this;
}

TLinkForm::~TLinkForm()
{
    if (instance == this)
        instance = nullptr;
}

void TLinkForm::ShowLinks()
{
    zelt::Prompt prompt;
    prompt.caption = windowTitle();
    ExecThroughOperator(*this, prompt, [this](const Answer &) { FormShow(); });
}

void TLinkForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TLinkForm::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    PlaceAvslutt();
}

// Keeps the exit button 16 pixels from the panel's right edge, at its fixed vertical offset,
// whatever the dialog's width.
void TLinkForm::PlaceAvslutt()
{
    m_avslutt->move(m_bottomPanel->width() - ButtonWidth - 16, m_avslutt->y());
}

void TLinkForm::FormShow()
{
    // The hint gives way to links set up since it was shown.
    delete m_hint;
    m_hint = nullptr;
    // Deleting the hint label also removes its tab, so with nothing configured the count drops to
    // zero and the settings are read again. This is what lets closing and reopening the window
    // pick up an edited file.
    if (m_pages->count() > 0 || !m_buttons.isEmpty())
        return;
    const QString links = QStringLiteral("Linker");
    // Entries are read as Link1, Link2 and so on up to the first missing or empty one, so a gap in
    // the numbering hides every later entry; a missing heading falls back to the address.
    for (int n = 1;; ++n) {
        const QString address = ReadIniString(links, QStringLiteral("Link") + QString::number(n), QString());
        if (address.isEmpty())
            break;
        AddPage(address, ReadIniString(links, QStringLiteral("Heading") + QString::number(n), address));
    }
    m_pages->setCurrentIndex(m_pages->count() - 1);
    const QString knapper = QStringLiteral("Knapper");
    for (int n = 1;; ++n) {
        const QString target = ReadIniString(knapper, QStringLiteral("Knapp") + QString::number(n), QString());
        if (target.isEmpty())
            break;
        AddButton(n, target, ReadIniString(knapper, QStringLiteral("Heading") + QString::number(n), target));
    }
    PlaceButtons();
    if (m_pages->count() == 0 && m_buttons.isEmpty())
        ShowHowToAddLinks();
}

// An empty window would leave the operator guessing whether links exist at all.
void TLinkForm::ShowHowToAddLinks()
{
    m_hint = new QLabel(m_pages);
    QLabel *hint = m_hint;
    hint->setObjectName(QStringLiteral("IngenLinker"));
    hint->setWordWrap(true);
    hint->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    hint->setTextInteractionFlags(Qt::TextSelectableByMouse);
    hint->setText(QStringLiteral("Ingen linker er satt opp for denne maskinen.\n\n"
                                 "Linker legges inn i innstillingsfilen %1:\n"
                                 "under [Linker] som Link1=adresse (en nettside eller en fil) og Heading1=fanetekst, "
                                 "Link2=... og så videre;\n"
                                 "under [Knapper] som Knapp1=program eller dokument og Heading1=knappetekst.\n\n"
                                 "Lukk vinduet og åpne det på nytt etter at filen er endret.")
                      .arg(SettingsFilePath()));
    hint->setContentsMargins(12, 12, 12, 12);
    m_pages->addTab(hint, QStringLiteral("Ingen linker"));
}

// The buttons stand in a row of equal widths, wide enough for the longest caption up to a
// limit; a longer caption is shortened with "…" and read whole in the hint beside the target.
void TLinkForm::PlaceButtons()
{
    int width = ButtonWidth;
    for (const QPushButton *button : m_buttons)
        width = qMax(width, button->sizeHint().width());
    width = qMin(width, WidestButton);
    for (int i = 0; i < m_buttons.size(); ++i) {
        QPushButton *button = m_buttons[i];
        // Room is the shared width minus the button's own padding, found as its size hint less the
        // text's advance. Example: a hint of 260 with 240 of text gives 20 of padding; with the
        // width capped at 200, that leaves a room of 180 for the elided caption.
        const int room = width - (button->sizeHint().width() - button->fontMetrics().horizontalAdvance(button->text()));
        if (button->sizeHint().width() > width) {
            button->setToolTip(button->text() + QStringLiteral("\n") + button->toolTip());
            button->setText(button->fontMetrics().elidedText(button->text(), Qt::ElideMiddle, room));
        }
        // Buttons start 16 pixels in and stand 16 apart: with a width of 120 they sit at x 16, 152
        // and 288, level with the exit button.
        button->setGeometry(i * (width + 16) + 16, m_avslutt->y(), width, ButtonHeight);
    }
}

void TLinkForm::AddPage(const QString &address, const QString &heading)
{
    auto *page = new QWidget(m_pages);
    auto *shown = new QLabel(address, page);
    shown->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto *open = new QPushButton(QStringLiteral("Åpne i nettleser"), page);
    open->setObjectName(QStringLiteral("OpenInBrowser"));
    auto *view = new LightView(page);
    auto *top = new QHBoxLayout;
    top->addWidget(shown, 1);
    top->addWidget(open);
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addLayout(top);
    layout->addWidget(view, 1);
    // The tab index and the entry appended to m_addresses stay equal, because pages are added only
    // here and the hint tab is added only when no page exists.
    const int index = m_pages->addTab(page, heading);
    m_addresses << address;
    connect(open, &QPushButton::clicked, this, [this, index] { OpenInBrowser(index); });
    // A link inside a page leads away from what the light view can show; the browser opens it.
    connect(view, &QTextBrowser::anchorClicked, this, [this, address](const QUrl &link) {
        // A link is resolved against the page's own address, so a relative link in a local file
        // opens next to that file.
        OpenTarget(AddressUrl(address).resolved(link).toString(), windowTitle());
    });
    Load(view, AddressUrl(address));
}

void TLinkForm::Load(QTextBrowser *view, const QUrl &address)
{
    if (address.isLocalFile()) {
        const QString path = address.toLocalFile();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            view->setHtml(ErrorPage(address.toString(), file.errorString()));
            return;
        }
        const QByteArray body = file.readAll();
        view->setHtml(QStringDecoder::decoderForHtml(body).decode(body));
        return;
    }
    if (address.scheme() != QStringLiteral("http") && address.scheme() != QStringLiteral("https")) {
        view->setHtml(ErrorPage(address.toString(), QStringLiteral("Adressen kan bare åpnes i nettleseren.")));
        return;
    }
    view->setHtml(QStringLiteral("<p>Henter %1 ...</p>").arg(address.toString().toHtmlEscaped()));
    QNetworkRequest request(address);
    // Redirects are followed only when they do not step down from https to http, and a transfer
    // stalled for 15000 ms ends with an error.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setTransferTimeout(15000);
    QNetworkReply *reply = m_network->get(request);
    // The view is the connection's context, so if its tab is destroyed before the reply finishes,
    // the lambda never runs.
    connect(reply, &QNetworkReply::finished, view, [view, reply, address] {
        reply->deleteLater();
        if (reply->error() != QNetworkReply::NoError) {
            view->setHtml(ErrorPage(address.toString(), reply->errorString()));
            return;
        }
        const QByteArray body = reply->readAll();
        // Plain text is shown as UTF-8 text; HTML, or a reply without a content type, is decoded
        // like a local file; any other type gets an error page.
        const QString type = reply->header(QNetworkRequest::ContentTypeHeader).toString().toLower();
        if (type.startsWith(QStringLiteral("text/plain")))
            view->setPlainText(QString::fromUtf8(body));
        else if (type.isEmpty() || type.startsWith(QStringLiteral("text/html")))
            view->setHtml(QStringDecoder::decoderForHtml(body).decode(body));
        else
            view->setHtml(ErrorPage(address.toString(), QStringLiteral("Denne siden kan bare vises i nettleseren.")));
    });
}

QTextBrowser *TLinkForm::View(int page) const
{
    QWidget *widget = m_pages->widget(page);
    // Finds the LightView by the object name set in its constructor; the hint tab has none, so its
    // index gives nullptr.
    return widget ? widget->findChild<QTextBrowser *>(QStringLiteral("Browser")) : nullptr;
}

void TLinkForm::OpenInBrowser(int page)
{
    if (page < 0 || page >= m_addresses.size())
        return;
    OpenTarget(AddressUrl(m_addresses[page]).toString(), m_pages->tabText(page));
}

void TLinkForm::AddButton(int number, const QString &target, const QString &heading)
{
    auto *button = new QPushButton(heading, m_bottomPanel);
    button->setObjectName(QStringLiteral("Knapp") + QString::number(number));
    button->setToolTip(target);
    button->show();
    m_buttons << button;
    connect(button, &QPushButton::clicked, this, [this, target, heading] { OpenTarget(target, heading); });
}

void TLinkForm::OpenTarget(const QString &target, const QString &caption)
{
    const int result = LaunchFile(target, QString(), QString(), WindowMode::Normal);
    // LaunchFile results of 32 or less count as failures and are shown with the target and
    // ShellErrorText's description, under the tab or button heading.
    if (result <= 32)
        ShowMessageBox(caption, target + QStringLiteral(": ") + ShellErrorText(result), this);
}

} // namespace zelt

/*
 * Builds one retrieval page as three stacked panels: a top row with a fixed-size picture label
 * beside a plain-text heading, a centre form that AddField fills with labelled line edits, and a
 * bottom panel with the choice box above the transfer button. SetChoices fills the stored choice
 * lines and the box's items together, so an item index is also an index into the lines, which
 * GetChoice relies on. Clicks reach the owner as signals: the button's clicked is forwarded as
 * TransferClicked, and a mouse release on the picture, caught by the event filter, as
 * PictureClicked.
 */
#include "KelGrunnF.h"

#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace zelt {

namespace {
constexpr int PictureSize = 64;
}

TKelFrame::TKelFrame(QWidget *parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("KelFrame"));

    auto *top = new QWidget(this);
    top->setObjectName(QStringLiteral("TopPanel"));
    m_headerImage = new QLabel(top);
    m_headerImage->setObjectName(QStringLiteral("HeaderImage"));
    m_headerImage->setFixedSize(PictureSize, PictureSize);
    m_headerImage->setAlignment(Qt::AlignCenter);
    // A label has no click signal of its own, so the frame watches its events to raise
    // PictureClicked.
    m_headerImage->installEventFilter(this);
    m_heading = new QLabel(top);
    m_heading->setObjectName(QStringLiteral("Heading"));
    // Plain text keeps heading lines from being read as rich-text markup.
    m_heading->setTextFormat(Qt::PlainText);
    m_heading->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_heading->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto *topLayout = new QHBoxLayout(top);
    topLayout->setContentsMargins(0, 0, 0, 0);
    topLayout->addWidget(m_headerImage, 0, Qt::AlignTop);
    topLayout->addWidget(m_heading, 1);

    auto *centre = new QWidget(this);
    centre->setObjectName(QStringLiteral("CentrePanel"));
    m_fields = new QFormLayout(centre);
    m_fields->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);

    auto *bottom = new QWidget(this);
    bottom->setObjectName(QStringLiteral("BottomPanel"));
    m_transBtn = new QPushButton(QStringLiteral("Overfør"), bottom);
    m_transBtn->setObjectName(QStringLiteral("TransBtn"));
    m_valgBoks = new QComboBox(bottom);
    m_valgBoks->setObjectName(QStringLiteral("ValgBoks"));
    m_valgBoks->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // Hidden until SetChoices finds more than one choice.
    m_valgBoks->setVisible(false);
    auto *bottomLayout = new QVBoxLayout(bottom);
    bottomLayout->setContentsMargins(0, 0, 0, 0);
    bottomLayout->addWidget(m_valgBoks);
    bottomLayout->addWidget(m_transBtn);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(top);
    layout->addWidget(centre);
    // The stretch keeps the bottom panel at the foot of the page, however few fields the centre
    // holds.
    layout->addStretch(1);
    layout->addWidget(bottom);

    connect(m_transBtn, &QPushButton::clicked, this, &TKelFrame::TransferClicked);
}

void TKelFrame::SetHeading(const QStringList &lines)
{
    m_heading->setText(lines.join(QLatin1Char('\n')));
}

void TKelFrame::SetPicture(const QPixmap &picture)
{
    m_headerImage->setPixmap(picture);
}

QLineEdit *TKelFrame::AddField(const QString &objectName, const QString &label)
{
    // addRow moves the field into the centre panel's layout, so the frame is only its first
    // parent.
    auto *field = new QLineEdit(this);
    field->setObjectName(objectName);
    m_fields->addRow(label, field);
    return field;
}

void TKelFrame::SetChoices(const QString &choiceText)
{
    // The lines are kept so that GetChoice can turn the selected label back into its full line.
    m_lines = ChoiceLines(choiceText);
    m_valgBoks->clear();
    for (const QString &line : m_lines)
        m_valgBoks->addItem(ChoiceOfLine(line).label);
    m_valgBoks->setCurrentIndex(0);
    // With a single line the box stays hidden, yet index 0 is selected, so GetChoice still answers
    // that line.
    m_valgBoks->setVisible(m_valgBoks->count() > 1);
}

DocumentChoice TKelFrame::GetChoice() const
{
    // No choice text was given: a default DocumentChoice is answered.
    if (m_lines.isEmpty())
        return {};
    const qsizetype index = qBound(qsizetype(0), qsizetype(m_valgBoks->currentIndex()), m_lines.size() - 1);
    return ChoiceOfLine(m_lines.at(index));
}

QStringList TKelFrame::ChoiceLabels() const
{
    QStringList labels;
    for (int i = 0; i < m_valgBoks->count(); ++i)
        labels << m_valgBoks->itemText(i);
    return labels;
}

// A negative index is raised to 0, the first item.
void TKelFrame::SelectChoice(int index)
{
    // A selection beyond the lines chooses the last line.
    m_valgBoks->setCurrentIndex(qBound(0, index, m_valgBoks->count() - 1));
}

bool TKelFrame::eventFilter(QObject *watched, QEvent *event)
{
    // A release, not a press, counts as the click, and the event is still handed to the base
    // filter rather than consumed here.
    if (watched == m_headerImage && event->type() == QEvent::MouseButtonRelease)
        emit PictureClicked();
    return QFrame::eventFilter(watched, event);
}

} // namespace zelt

#pragma once
// KelGrunnF: one page of the retrieval panel (TKelFrame).
#include "KelRegler.h"

#include <QFrame>
#include <QStringList>

class QComboBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QPushButton;

namespace zelt {

// One page of the retrieval frame: a picture and help text at the top, the page's own
// input fields in the middle, and the "Overfør" button with the choice box at the
// bottom. Keeps the choice text it was last given and answers the chosen line.
class TKelFrame : public QFrame
{
    Q_OBJECT

public:
    explicit TKelFrame(QWidget *parent = nullptr);

    void SetHeading(const QStringList &lines);
    void SetPicture(const QPixmap &picture);

    // Adds a labelled input field to the centre panel, named for tests.
    QLineEdit *AddField(const QString &objectName, const QString &label);

    // Fills the choice box with the labels of the choice text and selects the first;
    // the box shows only with more than one choice.
    void SetChoices(const QString &choiceText);
    // The selected line, or the last line when the selection lies beyond the lines.
    DocumentChoice GetChoice() const;
    QStringList ChoiceLabels() const;
    void SelectChoice(int index);

    QPushButton *TransferButton() const { return m_transBtn; }

signals:
    void TransferClicked();
    void PictureClicked();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QLabel *m_headerImage = nullptr;
    QLabel *m_heading = nullptr;
    QFormLayout *m_fields = nullptr;
    QPushButton *m_transBtn = nullptr;
    QComboBox *m_valgBoks = nullptr;
    QStringList m_lines;
};

} // namespace zelt

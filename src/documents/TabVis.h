#pragma once
// TabVis: the page visibility window TTabVisibleForm.
#include <QDialog>

class QListWidget;
class QTabWidget;

namespace zelt {

// Lets the operator choose which pages of a page control are shown; the choice is a
// setting per page in the section named after the page control.
class TTabVisibleForm : public QDialog
{
    Q_OBJECT

public:
    explicit TTabVisibleForm(QWidget *parent = nullptr);
    ~TTabVisibleForm() override;

    // Lists the pages ticked as their settings say; after OK writes every tick and
    // applies them. The first defaultVisible pages are shown when nothing is stored.
    void EditPageVisibility(QTabWidget &pages, int defaultVisible);

private:
    QListWidget *m_liste = nullptr;
};

// Edits through the single instance, or through a window of its own before that exists.
void EditPageVisibility(QTabWidget &pages, int defaultVisible);

// Shows or hides every page's tab by its setting. A page control with every page
// switched off keeps its first page, so the frame stays usable.
void ApplyPageVisibility(QTabWidget &pages, int defaultVisible);

} // namespace zelt

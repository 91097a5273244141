/*
 * Both file prompts fill one Prompt and ask it of a freshly made Operator, so an answer that is
 * not accepted comes back as an empty text. The save prompt then adds the default extension when
 * the chosen name has no suffix.
 */
#include "FilDialog.h"

#include "Operator.h"

#include <QFileInfo>

namespace zelt {

namespace {

QString Choose(PromptKind kind, QWidget *owner, const QString &caption, const QString &folder, const QString &filter)
{
    Prompt prompt;
    prompt.kind = kind;
    prompt.caption = caption;
    prompt.defaultText = folder;
    prompt.filter = filter;
    const Answer answer = Operator().Ask(prompt, owner);
    return answer.Accepted() ? answer.text : QString();
}

} // namespace

QString ChooseOpenFile(QWidget *owner, const QString &caption, const QString &folder, const QString &filter)
{
    return Choose(PromptKind::OpenFile, owner, caption, folder, filter);
}

QString ChooseSaveFile(QWidget *owner, const QString &caption, const QString &folder, const QString &filter,
                       const QString &defaultExtension)
{
    const QString path = Choose(PromptKind::SaveFile, owner, caption, folder, filter);
    // Example: "rapport" with extension "Txt" becomes "rapport.Txt", while "rapport.sql" and an
    // empty, cancelled answer pass unchanged.
    if (path.isEmpty() || !QFileInfo(path).suffix().isEmpty())
        return path;
    return path + '.' + defaultExtension;
}

} // namespace zelt

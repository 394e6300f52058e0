/*
 * Wraps a pair of callbacks as an undo-stack entry; either may be empty, which makes that
 * direction do nothing, and m_pushed flips once, on the push's own redo() call.
 */
#include "app/articles/ArticleUndoCommand.h"

namespace tavik {

ArticleUndoCommand::ArticleUndoCommand(const QString &name, std::function<void()> undo,
                                       std::function<void()> redo)
    : QUndoCommand(name)
    , m_undo(std::move(undo))
    , m_redo(std::move(redo))
{ }

void ArticleUndoCommand::undo()
{
    if (m_undo)
        m_undo();
}

void ArticleUndoCommand::redo()
{
    if (!m_pushed) {
        m_pushed = true;
        return;
    }
    if (m_redo)
        m_redo();
}

} // namespace tavik

#pragma once

#include <QUndoCommand>
#include <functional>

namespace tavik {

// One article state change on the window's undo stack. The change has
// already been made when the entry is pushed, so the stack's first redo()
// does nothing; later undo() and redo() replay the two directions.
class ArticleUndoCommand : public QUndoCommand
{
public:
    ArticleUndoCommand(const QString &name, std::function<void()> undo, std::function<void()> redo);

    void undo() override;
    void redo() override;

private:
    std::function<void()> m_undo;
    std::function<void()> m_redo;
    bool m_pushed = false;
};

} // namespace tavik

/*
 * Builds the bar from actions registered by command number; SetCommands rebuilds only when the
 * sequence differs from the last one.
 */
#include "controls/QuillToolBar.h"

#include <QAction>

CQuillToolBar::CQuillToolBar(const QString& title, QWidget* parent) : QToolBar(title, parent) {
    setIconSize(QSize(32, 32));
    setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    setMovable(false);
}

void CQuillToolBar::RegisterCommand(int command, QAction* action) {
    m_actions.insert(command, action);
}

void CQuillToolBar::SetCommands(const QVector<int>& commands) {
    if (commands == m_layout) return;
    clear();
    for (int command : commands) {
        if (command == kSeparator) {
            addSeparator();
        } else if (QAction* action = m_actions.value(command)) {
            addAction(action);
        }
    }
    m_layout = commands;
}

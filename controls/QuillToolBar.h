#pragma once
// Tool bar whose buttons are commands identified by number. The commands are
// registered once (action with icon, text and tooltip); SetCommands lays the
// bar out as a sequence of command numbers, 0 standing for a separator.
#include <QHash>
#include <QToolBar>
#include <QVector>

class CQuillToolBar : public QToolBar {
    Q_OBJECT
public:
    static constexpr int kSeparator = 0;

    explicit CQuillToolBar(const QString& title, QWidget* parent = nullptr);

    void RegisterCommand(int command, QAction* action);
    QAction* Action(int command) const { return m_actions.value(command); }

    // Shows exactly these commands in this order (0: separator).
    void SetCommands(const QVector<int>& commands);
    // The commands shown, in order (0 for separators).
    QVector<int> Commands() const { return m_layout; }

private:
    QHash<int, QAction*> m_actions;
    QVector<int> m_layout;
};

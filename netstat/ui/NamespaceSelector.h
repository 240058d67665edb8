#pragma once
// The network namespace selector of the NetStat filter line: "This system"
// (the program's own namespace, the default), every named namespace, every
// other namespace a running process is in (by the container it belongs to,
// else its first process), and "All namespaces". The list is read again each
// time the user opens it. Entering another namespace takes root or
// CAP_SYS_ADMIN: without it only "This system" is offered and the tool tip
// says why.
#include <QComboBox>
#include <functional>
#include <vector>

#include "netstat/NamespaceLabel.h"
#include "platform/SocketTable.h"

class CNamespaceSelector : public QComboBox {
    Q_OBJECT
public:
    using Lister = std::function<std::vector<platform::NetNamespace>()>;

    // `lister` (tests) replaces the machine's list, `mayEnter` the check of this process's rights.
    explicit CNamespaceSelector(QWidget* parent = nullptr, Lister lister = {}, int mayEnter = -1);

    platform::NamespaceSelection Selection() const;
    // Labels of the namespaces of the last list, by inode.
    const CNamespaceLabels& Labels() const { return m_labels; }
    // Reads the list again. The choice stays while its namespace exists;
    // otherwise "This system" is chosen (selectionChanged).
    void Reload();
    // Chooses "This system" without telling anyone (a selection the table refused).
    void ResetToOwn();

signals:
    void selectionChanged(platform::NamespaceSelection selection);

protected:
    void showPopup() override;

private:
    void AddItem(const QString& text, platform::NamespaceSelection selection);
    platform::NamespaceSelection SelectionAt(int index) const;

    Lister m_lister;
    bool m_mayEnter = false;
    CNamespaceLabels m_labels;
};

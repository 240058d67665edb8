/*
 * A combo box whose items each carry a NamespaceSelection, split across two item-data roles: kind
 * and inode. Reload rebuilds the items from the lister and keeps the previous choice when an item
 * with the same kind and inode is still listed. Opening the popup reloads first. Only user
 * activation emits selectionChanged directly; changes made in code run under a QSignalBlocker.
 */
#include "netstat/ui/NamespaceSelector.h"

#include "app/StringIds.h"
#include "app/ui/UiText.h"
#include "platform/privileged/ProcessRights.h"

namespace {
constexpr int kKindRole = Qt::UserRole;
constexpr int kInodeRole = Qt::UserRole + 1;
}  // namespace

CNamespaceSelector::CNamespaceSelector(QWidget* parent, Lister lister, int mayEnter)
    : QComboBox(parent),
      m_lister(lister ? std::move(lister) : [] { return platform::ListNetNamespaces(); }),
      m_mayEnter(mayEnter < 0 ? platform::HasSystemAdminCapability() : mayEnter != 0) {
    setObjectName(QStringLiteral("namespaces"));
    setSizeAdjustPolicy(QComboBox::AdjustToContents);
    setToolTip(TrPlain(m_mayEnter ? IDS_NAMESPACE_TIP : IDS_NAMESPACE_NO_RIGHTS));
    m_labels.SetOwnText(TrPlain(IDS_NAMESPACE_THIS_SYSTEM).toStdString());
    Reload();
    // activated fires only for user choices, not for setCurrentIndex, so Reload and ResetToOwn do
    // not emit through this connection.
    connect(this, &QComboBox::activated, this, [this](int index) { emit selectionChanged(SelectionAt(index)); });
}

platform::NamespaceSelection CNamespaceSelector::SelectionAt(int index) const {
    // With an empty combo currentIndex is -1, which yields a default-constructed selection.
    if (index < 0) return {};
    return {static_cast<platform::NamespaceSelection::Kind>(itemData(index, kKindRole).toInt()),
            itemData(index, kInodeRole).toUInt()};
}

platform::NamespaceSelection CNamespaceSelector::Selection() const { return SelectionAt(currentIndex()); }

void CNamespaceSelector::AddItem(const QString& text, platform::NamespaceSelection selection) {
    addItem(text);
    setItemData(count() - 1, int(selection.kind), kKindRole);
    setItemData(count() - 1, selection.inode, kInodeRole);
}

void CNamespaceSelector::Reload() {
    const platform::NamespaceSelection chosen = Selection();
    const QSignalBlocker quiet(this);
    clear();
    AddItem(TrPlain(IDS_NAMESPACE_THIS_SYSTEM), {});
    // Without the rights to enter namespaces only "This system" is added.
    if (m_mayEnter) {
        const std::vector<platform::NetNamespace> list = m_lister();
        m_labels.Update(list);
        for (const platform::NetNamespace& ns : list)
            if (!ns.own)
                AddItem(QString::fromStdString(NamespaceLabel(ns)),
                        {platform::NamespaceSelection::kOne, static_cast<uint32_t>(ns.inode)});
        AddItem(TrPlain(IDS_NAMESPACE_ALL), {platform::NamespaceSelection::kAll, 0});
    }
    int index = 0;
    // The last matching item wins. With no match, index stays 0, which is "This system".
    for (int item = 0; item < count(); ++item) {
        const platform::NamespaceSelection at = SelectionAt(item);
        if (at.kind == chosen.kind && at.inode == chosen.inode) index = item;
    }
    setCurrentIndex(index);
    // The previous choice has vanished, so listeners must hear of the fallback. The emit is queued
    // so it runs after Reload returns and the blocker is gone.
    if (index == 0 && chosen.kind != platform::NamespaceSelection::kOwn)
        QMetaObject::invokeMethod(this, [this] { emit selectionChanged(Selection()); }, Qt::QueuedConnection);
}

void CNamespaceSelector::ResetToOwn() {
    const QSignalBlocker quiet(this);
    setCurrentIndex(0);
}

void CNamespaceSelector::showPopup() {
    // Reloads first so the list the user sees is current.
    Reload();
    QComboBox::showPopup();
}

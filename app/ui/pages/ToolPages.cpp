/*
 * Builds the ARP tool's list page from fixed column defaults and the ARP settings keys, then binds
 * it to its enable bit and settings group.
 */
#include "app/ui/pages/ToolPages.h"

#include "app/SettingsKeys.h"
#include "app/StringIds.h"
#include "app/ui/Commands.h"

namespace names = SettingsNames;

CArpPage::CArpPage(QWidget* parent)
    : CListToolPage(tool::Arp, {{166, 120}, {172, 180}, {170, 140}, {175, 120}, {183, 80}}, names::kArp,
                    names::kColumnsWidth, names::kColumnsOrder, 211, parent) {
    SetToolEnableBit(kToolArp);
    UseSettingsGroup(&AppSettings().Arp, false);
}

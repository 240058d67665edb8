#include "app/ui/pages/ToolPages.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "app/ReportWriter.h"
#include "app/SettingsKeys.h"
#include "app/ui/Commands.h"
#include "app/ui/UiText.h"

namespace names = SettingsNames;

namespace {
constexpr Qt::Alignment kRight = Qt::AlignRight;
constexpr Qt::Alignment kCentre = Qt::AlignHCenter;

// The reply list of ping and the hop list of trace route share their columns.
const QVector<PageColumn> kProbeColumns = {
    {163, 30}, {166, 95}, {172, 150}, {177, 100}, {178, 75, kRight}, {176, 100}};
}  // namespace

CArpPage::CArpPage(QWidget* parent)
    : CListToolPage(tool::Arp, {{166, 120}, {172, 180}, {170, 140}, {175, 120}, {183, 80}}, names::kArp,
                    names::kColumnsWidth, names::kColumnsOrder, 211, parent) {
    SetToolEnableBit(kToolArp);
    UseSettingsGroup(&AppSettings().Arp, false);
}

CPingPage::CPingPage(QWidget* parent)
    : CListToolPage(tool::Ping, kProbeColumns, names::kPing, names::kColumnsWidth, names::kColumnsOrder, 214,
                    parent) {
    UseSettingsGroup(&AppSettings().Ping, true);
    AddHostField(172, AppSettings().Ping);
}

CTracerPage::CTracerPage(QWidget* parent)
    : CListToolPage(tool::Tracer, kProbeColumns, names::kTracer, names::kColumnsWidth, names::kColumnsOrder, 215,
                    parent) {
    UseSettingsGroup(&AppSettings().Tracer, true);
    AddHostField(172, AppSettings().Tracer);
}

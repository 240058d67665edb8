#include "app/ui/pages/ToolPages.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "app/ReportWriter.h"
#include "app/SettingsKeys.h"
#include "app/StringIds.h"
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

CStatsPage::CStatsPage(QWidget* parent)
    : CListToolPage(tool::Statistics,
                    {{163, 30}, {165, 280}, {0, 100, kRight, "TCPv4"}, {0, 100, kRight, "TCPv6"}},
                    names::kStatistics, "Tcp Columns Width", "Tcp Columns Order", 209, parent) {
    SetToolEnableBit(kToolStatistics);
    UseSettingsGroup(&AppSettings().Statistics, false);
}

CIpConfigPage::CIpConfigPage(QWidget* parent)
    : CListToolPage(tool::IpConfig, {{163, 30}, {165, 220}, {164, 360}}, names::kIpconfig, "Adp Columns width",
                    "Adp order", 402, parent) {
    SetToolEnableBit(kToolAdapters);
}

CArpPage::CArpPage(QWidget* parent)
    : CListToolPage(tool::Arp, {{166, 120}, {172, 180}, {170, 140}, {175, 120}, {183, 80}}, names::kArp,
                    names::kColumnsWidth, names::kColumnsOrder, 211, parent) {
    SetToolEnableBit(kToolArp);
    UseSettingsGroup(&AppSettings().Arp, false);
}

CDnsQueryPage::CDnsQueryPage(QWidget* parent)
    : CListToolPage(tool::DnsQuery, {{183, 75}, {196, 180}, {530, 90}, {197, 95}, {563, 320}}, names::kDnsQuery,
                    names::kColumnsWidth, names::kColumnsOrder, 212, parent) {
    UseSettingsGroup(&AppSettings().DnsQuery, true);
}

CRoutePage::CRoutePage(QWidget* parent)
    : CListToolPage(tool::Routes,
                    {{163, 30}, {580, 120}, {168, 120}, {581, 120}, {175, 120}, {582, 60, kRight}, {183, 80}},
                    names::kRoute, names::kColumnsWidth, names::kColumnsOrder, 583, parent) {
    SetToolEnableBit(kToolRoutes);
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

CHttpCheckPage::CHttpCheckPage(QWidget* parent)
    : CListToolPage(tool::HttpChecker,
                    {{163, 30}, {644, 220}, {166, 110}, {645, 140}, {646, 75, kRight}, {647, 90}, {176, 100},
                     {648, 60}},
                    names::kHttpChecker, names::kColumnsWidth, names::kColumnsOrder, 217, parent) {
    SetToolEnableBit(kToolHttpChecker);
    UseSettingsGroup(&AppSettings().HttpChecker, false);
}

CWhoisPage::CWhoisPage(QWidget* parent)
    : CPageBase(kTools[tool::Whois].menuCommand, parent), m_answer(new QPlainTextEdit(this)) {
    setObjectName(QStringLiteral("Whois"));
    setWindowTitle(TrPlain(kTools[tool::Whois].titleString));
    AppSettings().Whois.Load(CXmlSettings::GetInstance());

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(MakePageTitle(tool::Whois, this));

    auto* row = new QHBoxLayout;
    row->setContentsMargins(4, 0, 4, 0);
    m_query = MakeHostField(AppSettings().Whois.Recent, this);
    row->addWidget(m_query);
    row->addStretch(1);
    layout->addLayout(row);

    m_answer->setObjectName(QStringLiteral("answer"));
    m_answer->setReadOnly(true);
    QFont mono(QStringLiteral("Monospace"));
    mono.setStyleHint(QFont::TypeWriter);
    m_answer->setFont(mono);
    layout->addWidget(m_answer, 1);
}

CWhoisPage::~CWhoisPage() {
    AppSettings().Whois.Save(CXmlSettings::GetInstance());
}

void CWhoisPage::SetHostText(const QString& text) {
    // The new text counts as an edit of the query field.
    m_query->setEditText(text);
}

QString CWhoisPage::QueryText() const { return m_query->currentText(); }

void CWhoisPage::OnSaveReport(const QString& path) {
    const bool html = CReportWriter::IsHtmlPath(path.toStdString());
    CReportWriter writer;
    writer.SetTitle(GetString(IDS_TOOL_WHOIS));
    writer.AddText(m_answer->toPlainText().toStdString(), html);
    writer.Finish(html);
    WriteReportFile(writer, path);
}

/*
 * Builds the shared layout of the ping and trace pages: a host row, a grid of option fields, a
 * seven-column result list and a row of status panes. It also owns the ICMP engine and the worker
 * thread. A derived page adds its fields with AddSpin and AddCheck and its panes with AddPanes. It
 * implements Start and Stop, and uses ResolveTarget, OpenEngine, StartWorker and SetIdle to begin
 * a run. FillRow and ColourRow then show each probe. StartStop chooses Stop or Start from m_idle.
 * FinishWorker runs once, whichever destructor calls it first.
 */
#include "tools/ui/ProbePage.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <cerrno>

#include "app/ReportWriter.h"
#include "app/SettingsKeys.h"
#include "app/StringIds.h"
#include "app/report/ReportFormat.h"
#include "app/ui/AdminRights.h"
#include "app/ui/AppInfo.h"
#include "app/ui/Commands.h"
#include "app/ui/UiText.h"
#include "app/ui/pages/ListToolPage.h"
#include "controls/ExtReportCtrl.h"
#include "controls/FlagIcons.h"
#include "controls/ReportListSource.h"
#include "controls/RowColors.h"
#include "core/QuillException.h"
#include "names/CountryDatabase.h"
#include "names/HostCache.h"
#include "tools/ProbeReport.h"
#include "tools/ui/ProbeBarDelegate.h"

namespace {
// These indices follow the order of the columns vector in the constructor.
constexpr int kTimeColumn = 4;
constexpr int kCountryColumn = 5;
constexpr int kAsColumn = 6;

}  // namespace

CProbePage::CProbePage(int tool, CRecentGroup& settings, uint32_t startText, IcmpEchoFactory engineFactory,
                       QWidget* parent)
    : CPageBase(kTools[tool].menuCommand, parent), m_tool(tool), m_settings(settings),
      m_engine(engineFactory ? engineFactory() : std::make_unique<CQuillIcmp>()) {
    setObjectName(QString::fromLatin1(kTools[tool].reportName));
    setWindowTitle(TrPlain(kTools[tool].titleString));
    // Settings are loaded before the host field is built, so the recent-host list fills it.
    m_settings.Load(CXmlSettings::GetInstance());

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(MakePageTitle(tool, this));

    auto* hostRow = new QHBoxLayout;
    hostRow->setContentsMargins(4, 0, 4, 0);
    auto* hostLabel = new QLabel(Tr(IDS_LABEL_HOST).trimmed(), this);
    m_host = MakeHostField(m_settings.Recent, this);
    // The most recent host is preselected; with no history, the field shows the loopback address.
    m_host->setEditText(m_settings.Recent.empty() ? QStringLiteral("127.0.0.1")
                                                  : QString::fromStdString(m_settings.Recent.front()));
    hostLabel->setBuddy(m_host);
    m_start = new QPushButton(Tr(startText), this);
    m_start->setObjectName(QStringLiteral("start"));
    m_clear = new QPushButton(Tr(IDS_CLEAR_BUTTON), this);
    m_clear->setObjectName(QStringLiteral("clear"));
    hostRow->addWidget(hostLabel);
    hostRow->addWidget(m_host, 1);
    hostRow->addWidget(m_start);
    hostRow->addWidget(m_clear);
    layout->addLayout(hostRow);

    m_fields = new QGridLayout;
    m_fields->setContentsMargins(4, 0, 4, 0);
    m_fields->setHorizontalSpacing(8);
    layout->addLayout(m_fields);

    m_list = new CExtReportCtrl(this);
    m_list->setObjectName(QStringLiteral("list"));
    const QVector<CReportModel::Column> columns = {
        {TrPlain(IDS_COL_NUMBER), 30},
        {TrPlain(IDS_COL_IP_ADDRESS), 95},
        {TrPlain(IDS_COL_HOST_NAME), 150},
        {TrPlain(IDS_COL_RESPONSE), 190},  // room for an outcome and its unreachable mark
        {TrPlain(IDS_COL_TIME), 90, Qt::AlignRight},
        {TrPlain(IDS_COL_COUNTRY), 150},
        {TrPlain(IDS_COL_AS), 220},
    };
    m_list->SetColumns(columns);
    m_list->setSortingEnabled(false);  // rows are kept in probe order
    // Column widths and order are stored under the tool's settings group name.
    m_list->EnablePersistence(QString::fromStdString(m_settings.Name()), QString::fromLatin1(SettingsNames::kColumnsWidth),
                              QString::fromLatin1(SettingsNames::kColumnsOrder));
    // m_list parents the delegate, but OnOptions decides whether the time column uses it.
    m_bar = new CProbeBarDelegate(m_list);
    layout->addWidget(m_list, 1);
    AddList(m_list);
    connect(m_list, &QWidget::customContextMenuRequested, this, &CProbePage::ShowContextMenu);

    // The status layout starts empty; AddPanes fills it.
    m_status = new QWidget(this);
    m_status->setObjectName(QStringLiteral("status"));
    auto* panes = new QHBoxLayout(m_status);
    panes->setContentsMargins(4, 0, 4, 2);
    panes->setSpacing(2);
    layout->addWidget(m_status);

    connect(m_start, &QPushButton::clicked, this, &CProbePage::StartStop);
    // Enter in the host field starts a run (and never stops one).
    connect(m_host->lineEdit(), &QLineEdit::returnPressed, this, [this] {
        if (m_idle) StartStop();
    });
    connect(m_clear, &QPushButton::clicked, this, &CProbePage::ClearList);
}

CProbePage::~CProbePage() {
    FinishWorker();
    // Settings are saved only after the worker has been joined.
    m_settings.Save(CXmlSettings::GetInstance());
}

void CProbePage::FinishWorker() {
    // The exchange makes every later call return at once. Both the derived and the base
    // destructors call this.
    if (m_closing.exchange(true)) return;
    // The stop ends a wait for the page's answer and the run's probe.
    m_thread.StopAndJoin();
    // The engine is closed only after the join, so no probe is still using it.
    m_engine->Close();
}

void CProbePage::CallOnPage(std::function<void()> handler) {
    // The bool overload is reused; the lambda's true and the false argument are only what that
    // template needs.
    CallOnPage<bool>(
        [&handler] {
            handler();
            return true;
        },
        false);
}

QSpinBox* CProbePage::AddSpin(int row, int column, uint32_t label, int minimum, int maximum, int value) {
    auto* spin = new QSpinBox(this);
    spin->setRange(minimum, maximum);
    // The stored value is clamped to the range, so a bad value in the settings file still shows
    // within bounds.
    spin->setValue(std::clamp(value, minimum, maximum));
    auto* caption = new QLabel(Tr(label).trimmed(), this);
    caption->setBuddy(spin);
    // Each logical column takes two grid columns, caption then control: column 3 uses grid columns
    // 6 and 7.
    m_fields->addWidget(caption, row, column * 2);
    m_fields->addWidget(spin, row, column * 2 + 1);
    return spin;
}

QCheckBox* CProbePage::AddCheck(int row, int column, uint32_t label, bool checked) {
    auto* check = new QCheckBox(Tr(label).trimmed(), this);
    check->setChecked(checked);
    // A check box spans both grid columns of its slot, since it carries its own caption.
    m_fields->addWidget(check, row, column * 2, 1, 2);
    return check;
}

void CProbePage::AddPanes(std::initializer_list<int> widths) {
    auto* panes = static_cast<QHBoxLayout*>(m_status->layout());
    for (int width : widths) {
        auto* pane = new QLabel(m_status);
        pane->setFrameShape(QFrame::StyledPanel);
        pane->setFrameShadow(QFrame::Sunken);
        pane->setMinimumWidth(width);
        panes->addWidget(pane);
        m_panes.push_back(pane);
    }
    // The trailing stretch keeps the panes packed to the left at their minimum widths.
    panes->addStretch(1);
}

void CProbePage::SetPane(int pane, const QString& text) {
    // Indices outside the panes are ignored, which lets callers pass more fields than there are
    // panes.
    if (pane >= 0 && pane < m_panes.size()) m_panes[pane]->setText(text);
}

QString CProbePage::PaneText(int pane) const {
    return pane >= 0 && pane < m_panes.size() ? m_panes[pane]->text() : QString();
}

void CProbePage::SetHostText(const QString& text) { m_host->setEditText(text); }

std::string CProbePage::HostText() const { return m_host->currentText().trimmed().toStdString(); }

void CProbePage::OnOptions() {
    CPageBase::OnOptions();
    // A null delegate returns the time column to the list's default drawing.
    m_list->setItemDelegateForColumn(kTimeColumn, ShowBarSetting() ? m_bar : nullptr);
    m_list->viewport()->update();
}

void CProbePage::OnSaveReport(const QString& path) {
    // HTML or plain text is chosen from the path by IsHtmlPath, and that choice is passed to every
    // part of the report.
    const bool html = CReportWriter::IsHtmlPath(path.toStdString());
    CReportWriter writer;
    writer.SetTitle(GetString(kTools[m_tool].titleString));
    writer.SetHeading(ReportHeader());
    writer.AddList(CReportListSource(*m_list), html);
    for (const report::Section& section : ReportSections()) report::AddSection(writer, section, html, true);
    writer.Finish(html);
    WriteReportFile(writer, path);
}

void CProbePage::StartStop() {
    if (!m_idle) {
        Stop();
        return;
    }
    // A run that was just stopped may still be leaving: answer its last
    // calls until it has, so that the new run never shares the worker with it.
    while (m_thread.Wait(20) != CQuillThread::kWaitObject)
        QCoreApplication::sendPostedEvents(QCoreApplication::instance(), QEvent::MetaCall);
    try {
        Start();
    } catch (const CQuillException& error) {
        // A CQuillException with no message is shown through its error code.
        const QString text = error.GetMessage().empty() ? FormatError(error.GetCode())
                                                        : QString::fromStdString(error.GetMessage());
        QMessageBox::information(this, QString::fromUtf8(kAppTitle), text);
    }
}

bool CProbePage::ResolveTarget(CIpAddress& target) {
    const std::string host = HostText();
    if (host.empty()) {
        m_host->setFocus();
        QMessageBox::information(this, QString::fromUtf8(kAppTitle), Tr(IDS_HOST_EMPTY));
        return false;
    }
    // IsProbeHostText decides which host texts are accepted; when it refuses, the message leaves
    // the text out.
    if (!IsProbeHostText(host)) {
        // The text is not echoed: it holds control characters.
        m_host->setFocus();
        QMessageBox::information(this, QString::fromUtf8(kAppTitle), Tr(IDS_PROBE_INVALID_HOST));
        return false;
    }
    // Resolution blocks the page's thread, so the wait cursor covers it.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool resolved = ResolveProbeTarget(host, target);
    QApplication::restoreOverrideCursor();
    if (!resolved) {
        m_host->setFocus();
        QMessageBox::information(this, QString::fromUtf8(kAppTitle),
                                 Tr(IDS_HOST_CANNOT_RESOLVE) + QStringLiteral(": ") + QString::fromStdString(host));
        return false;
    }
    return true;
}

bool CProbePage::OpenEngine(bool ipv6, uint32_t failText) {
    if (m_engine->Open(ipv6)) return true;
    const auto* engine = dynamic_cast<const CQuillIcmp*>(m_engine.get());
    // Neither a ping socket nor raw probes of our own: the helper of the
    // raw-icmp class sends the probes once the user lets it run (it says so
    // itself when that is refused).
    if (engine && (engine->GetOpenError() == EPERM || engine->GetOpenError() == EACCES)) {
        if (!EnsureAdminRights(this, platform::PrivilegedClass::kRawIcmp)) return false;
        // The engine is opened once more, after the rights are granted.
        if (m_engine->Open(ipv6)) return true;
    }
    QMessageBox::warning(this, QString::fromUtf8(kAppTitle),
                         QString::fromStdString(probe_report::OpenFailureText(failText, *m_engine)));
    return false;
}

void CProbePage::StartWorker(IExecutable& run) {
    m_thread.Start(&run);  // throws CQuillException when the thread cannot be made
}

void CProbePage::AddHostToHistory() {
    const QString host = m_host->currentText().trimmed();
    // A prefix match counts as already present. If "example.org" is listed, typing "example" adds
    // nothing.
    for (int i = 0; i < m_host->count(); ++i)
        if (m_host->itemText(i).startsWith(host, Qt::CaseInsensitive)) return;
    // The new host goes to the front of both the combo box and the saved Recent list, so the next
    // page opens with it.
    m_host->insertItem(0, host);
    m_host->setCurrentIndex(0);
    m_settings.Recent.insert(m_settings.Recent.begin(), host.toStdString());
}

void CProbePage::SetIdle(bool idle, uint32_t startText) {
    m_idle = idle;
    m_start->setText(Tr(idle ? startText : IDS_STOP_BUTTON));
}

void CProbePage::FillRow(int row, uint32_t number, const IcmpEchoResult& result, bool showTime, bool names,
                         bool traceMarks) {
    // The name lookup runs only when names are wanted and the result has an answerer.
    const std::string name =
        names && HasAnswerer(result) ? CQuillHostCache::GetInstance().Find(result.Address) : std::string();
    const ProbeCells cells = MakeProbeCells(number, result, showTime, name, traceMarks);
    CReportModel* model = m_list->Model();
    model->SetText(row, 1, QString::fromStdString(cells.address));
    // The host name, time and country cells are written only when their flag or setting is on.
    // Otherwise any earlier text stays.
    if (names) model->SetText(row, 2, QString::fromStdString(cells.hostName));
    model->SetText(row, 3, QString::fromStdString(cells.outcome));
    if (showTime) model->SetText(row, kTimeColumn, QString::fromStdString(cells.time));
    if (AppSettings().General.Country.Get()) {
        const std::string code = CCountryDatabase::GetInstance().GetCountryCode(result.Address);
        model->SetIcon(row, kCountryColumn, CountryFlagIcon(code));
        model->SetText(row, kCountryColumn, QString::fromStdString(cells.country));
    }
    model->SetText(row, kAsColumn, QString::fromStdString(cells.as));
}

void CProbePage::ColourRow(int row, RowColour colour) {
    if (row < 0 || row >= m_list->Model()->RowCount()) return;
    std::optional<QColor> back;
    // kNormal leaves back empty, which clears any colour set before.
    if (colour == RowColour::kNew) back = StatusBack(m_list->palette(), AppSettings().General.clrNew.Get());
    if (colour == RowColour::kOld) back = StatusBack(m_list->palette(), AppSettings().General.clrOld.Get());
    m_list->Model()->SetRowBackColor(row, back);
}

QString CProbePage::SelectedAddress() const {
    const int row = m_list->SelectionMark();
    // With no selection mark, the result is an empty string.
    return row < 0 ? QString() : m_list->Model()->Text(row, 1);
}

void CProbePage::ShowContextMenu(const QPoint& position) {
    QMenu menu(this);
    QVector<QPair<QString, int>> columns;
    const auto& titles = m_list->Model()->Columns();
    // Column 0, the probe number, is left out of the copy menu.
    for (int column = 1; column < titles.size(); ++column) columns.push_back({titles[column].title, column});
    AddCopyMenu(&menu, m_list, columns);
    // The send-to action reads the selected row's address when it runs, not when the menu opens.
    AddSendToMenu(&menu, Tr(IDS_MENU_SEND_IP), SendToTools(), [this] { return SelectedAddress(); });
    menu.exec(m_list->viewport()->mapToGlobal(position));
}

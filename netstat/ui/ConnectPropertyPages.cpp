/*
 * Builds the property bar's tab pages and the small dialogs and helpers they use.
 * CConnectPropertyBar owns a connection page and, when built with process support, a process page
 * and a modules page. It asks CProcessDetailsSource for details of the selected row's pid and,
 * when they arrive, fills the pages. Each page checks the pid on incoming data and drops anything
 * for a process it no longer shows. Module versions are requested separately, and only while the
 * modules tab is the current one.
 */
#include "netstat/ui/ConnectPropertyPages.h"

#include <QApplication>
#include <QDateTime>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <arpa/inet.h>

#include <ctime>

#include "app/SettingsKeys.h"
#include "app/StringIds.h"
#include "app/ui/Commands.h"
#include "app/ui/UiText.h"
#include "core/BackgroundWorker.h"
#include "controls/ExtReportCtrl.h"
#include "controls/UiPost.h"
#include "netstat/ConnectionFields.h"
#include "netstat/QuillConnectTable.h"
#include "netstat/ui/CountryLookup.h"
#include "netstat/ui/ProcessIcons.h"
#include "platform/process/ModuleVersion.h"
#include "controls/OpenExternal.h"

namespace {

QString Text(const std::string& text) { return QString::fromStdString(text); }

// Looks up a desktop theme icon by name; when the theme has none, the style's standard pixmap is
// used, so a button never ends up without an icon.
QIcon ThemedIcon(const char* name, QStyle::StandardPixmap fallback) {
    QIcon icon = QIcon::fromTheme(QString::fromLatin1(name));
    return icon.isNull() ? QApplication::style()->standardIcon(fallback) : icon;
}

// Fields scroll when the bar is made low, so the list above can take the room.
QScrollArea* Scrolling(QWidget* fields, QWidget* parent) {
    auto* area = new QScrollArea(parent);
    area->setWidget(fields);
    // Resizable, the fields widget follows the area's width, and a scroll bar appears only when
    // the area is shorter than the fields.
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    return area;
}

QToolBar* MakeBar(QWidget* parent) {
    auto* bar = new QToolBar(parent);
    bar->setIconSize(QSize(16, 16));
    bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    return bar;
}

// "name [ pid ]"
QString NameWithPid(const std::string& name, int32_t pid) {
    // The pid is printed as unsigned, so "bash" with pid 412 reads "bash [ 412 ]".
    return QStringLiteral("%1 [ %2 ]").arg(Text(name)).arg(uint32_t(pid));
}

QString PriorityText(std::optional<uint32_t> priority) {
    // An empty optional takes the switch as 0. Any value that matches none of the five constants
    // shows the "other" text.
    switch (priority.value_or(0)) {
    case kPriorityNormal: return Tr(IDS_PRIORITY_NORMAL);
    case kPriorityIdle: return Tr(IDS_PRIORITY_IDLE);
    case kPriorityHigh: return Tr(IDS_PRIORITY_HIGH);
    case kPriorityRealtime: return Tr(IDS_PRIORITY_REALTIME);
    case kPriorityBelowNormal: return Tr(IDS_PRIORITY_BELOW_NORMAL);
    default: return Tr(IDS_PRIORITY_OTHER);
    }
}

// The value goes straight into a time_t, read as seconds since the epoch, and is shown in local
// time. %b is a locale month name, hence the local 8-bit decoding.
QString CreationText(std::optional<int64_t> created) {
    if (!created) return Tr(IDS_NOT_AVAILABLE);
    const std::time_t time = std::time_t(*created);
    std::tm local{};
    localtime_r(&time, &local);
    char text[64];
    std::strftime(text, sizeof text, "%d %b %Y, %H:%M:%S", &local);
    return QString::fromLocal8Bit(text);
}

// The file tool bar of the process and modules pages; `file` gives the path
// (and so the name) the commands act on.
void AddFileCommands(QToolBar* bar, QWidget* page, std::function<std::string()> file) {
    // `file` is called when a command is clicked, not when the bar is built, so each command acts
    // on whatever path the page holds at that moment.
    bar->addAction(ThemedIcon("folder-open", QStyle::SP_DirOpenIcon), Tr(IDS_FILE_OPEN_FOLDER), page,
                   [file, page] { OpenContainingFolder(file(), page); });
    bar->addAction(ThemedIcon("document-properties", QStyle::SP_FileDialogInfoView), TrPlain(IDS_CMD_PROPERTIES), page,
                   [file, page] { ShowFileProperties(file(), page); });
    bar->addAction(ThemedIcon("system-search", QStyle::SP_FileDialogContentsView), Tr(IDS_FILE_SEARCH_WEB), page,
                   [file, page] {
                       const std::string path = file();
                       // No path means no search. The other two commands get the empty path and
                       // handle it themselves.
                       if (path.empty()) return;
                       // Only the file name goes into the query, never the folder, so a search for
                       // "/usr/lib/libz.so" asks about "libz.so".
                       OpenExternal(page, QUrl(WebSearchAddress(QFileInfo(Text(path)).fileName().toStdString())));
                   });
}

// Path, size, owner, permissions, modification time and package of a file.
class CFilePropertiesDlg : public QDialog {
public:
    // Fills every field at once except the package, which shows a placeholder until the worker
    // answers.
    CFilePropertiesDlg(const std::string& path, QWidget* parent) : QDialog(parent) {
        const QFileInfo info(Text(path));
        setWindowTitle(info.fileName());
        auto* layout = new QVBoxLayout(this);
        auto* fields = new CPropertyFields(this);
        fields->AddField(Tr(IDS_FILE_PATH))->setText(info.absoluteFilePath());
        // A file that no longer exists shows an empty size rather than zero.
        fields->AddField(Tr(IDS_FILE_SIZE))->setText(info.exists() ? QLocale().formattedDataSize(info.size()) : QString());
        fields->AddField(Tr(IDS_FILE_OWNER))->setText(info.owner() + QLatin1Char(':') + info.group());
        fields->AddField(Tr(IDS_FILE_PERMISSIONS))->setText(PermissionText(info));
        fields->AddField(Tr(IDS_FILE_MODIFIED))->setText(QLocale().toString(info.lastModified(), QLocale::LongFormat));
        QLabel* package = fields->AddField(Tr(IDS_FILE_PACKAGE));
        package->setText(Tr(IDS_FILE_LOOKING_UP));
        layout->addWidget(fields);
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
        layout->addWidget(buttons);
        // The package database is indexed on first use: not on this thread.
        m_worker.Post([post = MakeUiPoster(package), package, path] {
            CPackageDatabase::Package owner;
            const QString text = CPackageDatabase::GetInstance().FindOwner(path, owner)
                                     ? Text(owner.name + " " + owner.version)
                                     : Tr(IDS_FILE_NO_PACKAGE);
            post([package, text] { package->setText(text); });
        });
    }

private:
    // Builds the ls-style owner, group and other triplets, so mode 0755 reads "rwxr-xr-x". A
    // missing file gives an empty string.
    static QString PermissionText(const QFileInfo& info) {
        if (!info.exists()) return {};
        const QFile::Permissions p = info.permissions();
        const auto bit = [&](QFile::Permission flag, char c) { return p & flag ? QChar::fromLatin1(c) : QChar('-'); };
        QString text;
        text += bit(QFile::ReadOwner, 'r'); text += bit(QFile::WriteOwner, 'w'); text += bit(QFile::ExeOwner, 'x');
        text += bit(QFile::ReadGroup, 'r'); text += bit(QFile::WriteGroup, 'w'); text += bit(QFile::ExeGroup, 'x');
        text += bit(QFile::ReadOther, 'r'); text += bit(QFile::WriteOther, 'w'); text += bit(QFile::ExeOther, 'x');
        return text;
    }

    CBackgroundWorker m_worker;
};

}  // namespace

void OpenContainingFolder(const std::string& path, QWidget* parent) {
    // If no folder can be taken from the path, nothing is opened.
    const std::string folder = CProcessInfo::FolderOf(path);
    if (!folder.empty()) OpenExternal(parent, QUrl::fromLocalFile(Text(folder)));
}

void ShowFileProperties(const std::string& path, QWidget* parent) {
    if (path.empty()) return;
    // Runs as a modal dialog on the stack: exec blocks until the user closes it, and the dialog is
    // destroyed when this function returns.
    CFilePropertiesDlg dialog(path, parent);
    dialog.exec();
}

QString WebSearchAddress(const std::string& name) {
    // The address comes from the WebSearch setting. Every "%s" in it is replaced by the
    // percent-encoded name. Without "%s", the name is appended at the end, so "a b" becomes
    // "...a%20b".
    QString address = Text(AppSettings().NetStat.WebSearch.Get());
    const QString query = QString::fromLatin1(QUrl::toPercentEncoding(Text(name)));
    return address.contains(QLatin1String("%s")) ? address.replace(QLatin1String("%s"), query) : address + query;
}

// ---- fields -----------------------------------------------------------------

CPropertyFields::CPropertyFields(QWidget* parent) : QWidget(parent), m_form(new QFormLayout(this)) {
    m_form->setContentsMargins(8, 6, 8, 6);
    m_form->setHorizontalSpacing(12);
    m_form->setVerticalSpacing(3);
    m_form->setLabelAlignment(Qt::AlignLeft);
}

// Rows appear in the order of calls. Each value label is also kept in m_values so ClearValues can
// empty it later.
QLabel* CPropertyFields::AddField(const QString& title) {
    auto* value = new QLabel(this);
    // Values are outside text (host and process names): never markup.
    value->setTextFormat(Qt::PlainText);
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // A minimum width of 1 lets a long value shrink with the bar instead of forcing the form
    // wider.
    value->setMinimumWidth(1);
    auto* caption = new QLabel(title + QLatin1Char(':'), this);
    QPalette muted = caption->palette();
    // The caption is drawn in the disabled text colour so it stands back from the value.
    muted.setColor(QPalette::WindowText, muted.color(QPalette::Disabled, QPalette::WindowText));
    caption->setPalette(muted);
    m_form->addRow(caption, value);
    m_values << value;
    return value;
}

void CPropertyFields::ClearValues() {
    for (QLabel* value : m_values) value->clear();
}

// ---- connection ---------------------------------------------------------------

CConnectInfoPropertyPage::CConnectInfoPropertyPage(ICountryLookup& countries, QWidget* parent)
    : CPropertyFields(parent), m_countries(countries) {
    // The order of these calls is the order of the rows on screen.
    m_protocol = AddField(TrPlain(IDS_COL_PROTOCOL));
    m_state = AddField(TrPlain(IDS_COL_STATE));
    m_localAddress = AddField(TrPlain(IDS_COL_LOCAL_ADDRESS));
    m_localPort = AddField(TrPlain(IDS_COL_LOCAL_PORT));
    m_remoteAddress = AddField(TrPlain(IDS_COL_REMOTE_ADDRESS));
    m_remotePort = AddField(TrPlain(IDS_COL_REMOTE_PORT));
    m_hostName = AddField(TrPlain(IDS_COL_HOST_NAME));
    m_country = AddField(TrPlain(IDS_COL_COUNTRY));
    m_timestamp = AddField(TrPlain(IDS_COL_FIRST_SEEN));
}

void CConnectInfoPropertyPage::Fill(const CConnection& record, const std::string& timestampFormat) {
    // The displayed state comes from ShownState. A listening socket has no peer, so its remote
    // address, remote port, host name and country are shown as not available.
    const uint32_t state = ShownState(record);
    const bool listen = state == kStateListen;
    const QString na = Tr(IDS_NOT_AVAILABLE);
    m_protocol->setText(record.IsTcp() ? QStringLiteral("TCP") : QStringLiteral("UDP"));
    m_state->setText(QString::fromLatin1(CQuillConnectTable::GetStateName(state)));
    m_localAddress->setText(Text(record.localAddress.ToText()));
    // Ports are kept in network byte order, so ntohs is needed to show, for example, 443 instead
    // of 47873.
    m_localPort->setText(QString::number(ntohs(record.localPort)));
    m_remoteAddress->setText(listen ? na : Text(record.remoteAddress.ToText()));
    m_remotePort->setText(listen ? na : QString::number(ntohs(record.remotePort)));
    m_hostName->setText(listen ? na : Text(record.hostName));
    QString country;
    // The country is looked up only when the lookup has data, so a missing database leaves the
    // field empty instead of calling Code on nothing.
    if (!listen && m_countries.HasData())
        country = Text(m_countries.Name(m_countries.Code(record.remoteAddress.Unmapped())));
    m_country->setText(country);
    const std::time_t seen = std::time_t(record.firstSeen);
    std::tm local{};
    localtime_r(&seen, &local);
    // The first-seen time is formatted in local time with the caller's strftime pattern into a
    // 128-byte buffer.
    char text[128] = "";
    std::strftime(text, sizeof text, timestampFormat.c_str(), &local);
    m_timestamp->setText(QString::fromLocal8Bit(text));
}

CConnectPropertyPage::CConnectPropertyPage(ICountryLookup& countries, QWidget* parent)
    : QWidget(parent), m_info(new CConnectInfoPropertyPage(countries, this)), m_bar(MakeBar(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    const struct {
        int tool;
        uint32_t text;
        const char* icon;
    } sends[] = {{tool::Ping, IDS_CMD_PING_TO, "tool-ping"},
                 {tool::Tracer, IDS_CMD_TRACER_TO, "tool-tracer"},
                 {tool::Whois, IDS_CMD_WHOIS_TO, "tool-whois"}};
    for (const auto& send : sends) {
        // The tool id is copied out of the loop's array entry so that each action's lambda holds
        // its own value.
        const int target = send.tool;
        QAction* action = m_bar->addAction(QIcon(QStringLiteral(":/icons/%1.svg").arg(send.icon)), TrPlain(send.text),
                                           this, [this, target] {
                                               if (!m_remote.isEmpty()) emit sendIp(m_remote, target);
                                           });
        // Every send action stays disabled until Show finds a remote address worth sending.
        action->setEnabled(false);
    }
    layout->addWidget(m_bar);
    layout->addWidget(Scrolling(m_info, this), 1);
}

void CConnectPropertyPage::Show(const CConnection& record, const std::string& timestampFormat) {
    m_info->Fill(record, timestampFormat);
    // Only a TCP record whose raw state is not listen counts as sendable. UDP and listening rows
    // clear m_remote and disable all three actions together.
    const bool sendable = record.IsTcp() && record.state != kStateListen;
    m_remote = sendable ? Text(record.remoteAddress.Unmapped().ToText()) : QString();
    for (QAction* action : m_bar->actions()) action->setEnabled(sendable);
}

void CConnectPropertyPage::Clear() {
    m_info->ClearValues();
    m_remote.clear();
    for (QAction* action : m_bar->actions()) action->setEnabled(false);
}

// ---- process -----------------------------------------------------------------

CProcessInfoPropertyPage::CProcessInfoPropertyPage(CProcessIconCache& icons, QWidget* parent)
    : CPropertyFields(parent), m_icons(icons) {
    // Name and parent carry the executable's icon in front of the text.
    auto iconField = [this](const QString& title, QLabel*& icon) {
        // The icon and the text label both sit inside the value label's own row layout. The text
        // label is returned, so callers set the text on it rather than on the value label.
        QLabel* value = AddField(title);
        icon = new QLabel(this);
        icon->setFixedSize(16, 16);
        auto* row = new QHBoxLayout(value);
        row->setContentsMargins(0, 0, 0, 0);
        row->addWidget(icon);
        auto* text = new QLabel(value);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        row->addWidget(text, 1);
        return text;
    };
    m_name = iconField(Tr(IDS_PROCESS_NAME), m_nameIcon);
    m_path = AddField(Tr(IDS_PROCESS_PATH));
    m_product = AddField(Tr(IDS_PRODUCT_NAME));
    m_productVersion = AddField(Tr(IDS_PRODUCT_VERSION));
    m_company = AddField(Tr(IDS_COMPANY_NAME));
    m_copyright = AddField(Tr(IDS_COPYRIGHT));
    m_fileVersion = AddField(Tr(IDS_FILE_VERSION));
    m_description = AddField(Tr(IDS_ROW_DESCRIPTION));
    m_created = AddField(Tr(IDS_CREATION_TIME));
    m_priority = AddField(Tr(IDS_PROCESS_PRIORITY));
    m_parent = iconField(Tr(IDS_PARENT_PROCESS), m_parentIcon);
    m_parentPath = AddField(Tr(IDS_PARENT_PATH));
}

void CProcessInfoPropertyPage::Fill(const CProcessDetails& details) {
    // Looks up a key in the version pairs with a linear scan. The first match wins, and a missing
    // key gives an empty string.
    auto version = [&](const char* name) {
        for (const auto& [key, value] : details.versions)
            if (key == name) return Text(value);
        return QString();
    };
    m_nameIcon->setPixmap(m_icons.Icon(details.path).pixmap(16, 16));
    // When the details carry no name, the name field stays empty and the creation time shows as
    // not available.
    m_name->setText(details.name.empty() ? QString() : NameWithPid(details.name, details.pid));
    // The path field shows the executable's folder, not its full path.
    m_path->setText(Text(CProcessInfo::FolderOf(details.path)));
    m_product->setText(version("ProductName"));
    m_productVersion->setText(version("ProductVersion"));
    m_company->setText(version("CompanyName"));
    m_copyright->setText(version("LegalCopyright"));
    m_fileVersion->setText(version("FileVersion"));
    m_description->setText(version("FileDescription"));
    m_created->setText(details.name.empty() ? Tr(IDS_NOT_AVAILABLE) : CreationText(details.creationTime));
    m_priority->setText(details.priorityClass ? PriorityText(details.priorityClass) : QString());
    // The parent is shown only when its pid is nonzero and it was found. Otherwise the icon is
    // cleared and both parent fields show not available.
    if (details.parentPid != 0 && details.parentFound) {
        m_parentIcon->setPixmap(m_icons.Icon(details.parentPath).pixmap(16, 16));
        m_parent->setText(NameWithPid(details.parentName, details.parentPid));
        m_parentPath->setText(Text(CProcessInfo::FolderOf(details.parentPath)));
    } else {
        m_parentIcon->clear();
        m_parent->setText(Tr(IDS_NOT_AVAILABLE));
        m_parentPath->setText(Tr(IDS_NOT_AVAILABLE));
    }
}

CProcessPropertyPage::CProcessPropertyPage(CProcessIconCache& icons, QWidget* parent)
    : QWidget(parent), m_info(new CProcessInfoPropertyPage(icons, this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    QToolBar* bar = MakeBar(this);
    bar->addAction(ThemedIcon("process-stop", QStyle::SP_BrowserStop), TrPlain(IDS_CMD_TERMINATE_PROCESS), this,
                   [this] {
                       // Clear sets the pid to -1, so the button emits nothing while no process is
                       // shown.
                       if (m_pid > 0) emit terminateRequested(m_pid);
                   });
    bar->addSeparator();
    // Captures `this`, so each file command reads m_path at click time, after the latest Fill.
    AddFileCommands(bar, this, [this] { return m_path; });
    layout->addWidget(bar);
    layout->addWidget(Scrolling(m_info, this), 1);
}

void CProcessPropertyPage::Fill(const CProcessDetails& details) {
    // Only details for the pid set through SetPid are accepted. A late reply for an earlier
    // selection is dropped.
    if (details.pid != m_pid) return;
    m_path = details.path;
    m_name = details.name;
    m_info->Fill(details);
}

void CProcessPropertyPage::Clear() {
    m_pid = -1;
    m_path.clear();
    m_name.clear();
    m_info->ClearValues();
}

// ---- modules -----------------------------------------------------------------

CModulePropertyPage::CModulePropertyPage(QWidget* parent) : QWidget(parent), m_list(new CExtReportCtrl(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    QToolBar* bar = MakeBar(this);
    // The file commands act on the selected module's path. With no valid selection they get an
    // empty path.
    AddFileCommands(bar, this, [this] {
        const CProcessModule* module = SelectedModule();
        return module ? module->path : std::string();
    });
    layout->addWidget(bar);
    m_list->setObjectName(QStringLiteral("modules"));
    m_list->SetColumns({{Tr(IDS_MODULE_NAME), 140}, {Tr(IDS_MODULE_FOLDER), 220}, {Tr(IDS_COMPANY_NAME), 150}, {Tr(IDS_FILE_VERSION), 110},
                        {Tr(IDS_ROW_DESCRIPTION), 260}});
    // Sorting stays off because rows map one-to-one by index onto m_modules: SelectedModule and
    // FillVersions both rely on row N being module N.
    m_list->setSortingEnabled(false);
    m_list->EnablePersistence(QString::fromLatin1(SettingsNames::kNetStatModule),
                              QString::fromLatin1(SettingsNames::kColumnsWidth),
                              QString::fromLatin1(SettingsNames::kColumnsOrder));
    layout->addWidget(m_list, 1);
}

const CProcessModule* CModulePropertyPage::SelectedModule() const {
    const int row = m_list->SelectionMark();
    // A selection mark outside the stored modules, such as -1 for no selection, yields null.
    return row >= 0 && row < int(m_modules.size()) ? &m_modules[row] : nullptr;
}

bool CModulePropertyPage::Fill(const CProcessDetails& details) {
    // Returns false when the same pid is already listed, so the list is not rebuilt on repeated
    // details. A true result tells the caller to ask for versions.
    if (details.pid == m_pid) return false;
    m_pid = details.pid;
    m_versionsFilled = false;
    m_modules = details.modules;
    CReportModel* model = m_list->Model();
    model->Clear();
    for (const CProcessModule& module : m_modules)
        model->AppendRow({Text(module.name), Text(CProcessInfo::FolderOf(module.path))});
    return true;
}

void CModulePropertyPage::Clear() {
    m_pid = -1;
    m_versionsFilled = false;
    m_modules.clear();
    m_list->Model()->Clear();
}

void CModulePropertyPage::FillVersions(int32_t pid, const QVector<CModuleVersionRow>& versions) {
    // Versions for a pid other than the listed one are ignored. Rows are matched by index up to
    // the shorter of the two lengths.
    if (pid != m_pid) return;
    CReportModel* model = m_list->Model();
    for (int row = 0; row < versions.size() && row < model->RowCount(); ++row) {
        model->SetText(row, 2, Text(versions[row].company));
        model->SetText(row, 3, Text(versions[row].fileVersion));
        model->SetText(row, 4, Text(versions[row].description));
    }
    // Set even when fewer versions than rows arrived, so RequestVersionsIfVisible will not ask
    // again for this pid.
    m_versionsFilled = true;
}

// ---- the bar -----------------------------------------------------------------

CConnectPropertyBar::CConnectPropertyBar(bool withProcess, ICountryLookup& countries, CProcessIconCache& icons,
                                         QWidget* parent)
    : QTabWidget(parent), m_connect(new CConnectPropertyPage(countries, this)) {
    setObjectName(QStringLiteral("propertyBar"));
    setDocumentMode(true);
    addTab(m_connect, TrPlain(IDS_PROPERTY_TAB_CONNECTION));
    connect(m_connect, &CConnectPropertyPage::sendIp, this, &CConnectPropertyBar::sendIp);
    // Without process support, m_process and m_modules stay null, and Show, Clear and
    // RequestVersionsIfVisible check for that. OnDetails does not check, but it is connected only
    // here.
    if (withProcess) {
        m_process = new CProcessPropertyPage(icons, this);
        m_modules = new CModulePropertyPage(this);
        addTab(m_process, TrPlain(IDS_PROPERTY_TAB_PROCESS));
        addTab(m_modules, TrPlain(IDS_PROPERTY_TAB_MODULES));
        connect(m_process, &CProcessPropertyPage::terminateRequested, this, &CConnectPropertyBar::terminateRequested);
        connect(&m_details, &CProcessDetailsSource::detailsReady, this, &CConnectPropertyBar::OnDetails);
        connect(&m_details, &CProcessDetailsSource::moduleVersionsReady, m_modules,
                &CModulePropertyPage::FillVersions);
        // Switching to the modules tab is what triggers the first version request for a list
        // filled while the tab was hidden.
        connect(this, &QTabWidget::currentChanged, this, [this] { RequestVersionsIfVisible(); });
    }
    auto* close = new QToolButton(this);
    close->setObjectName(QStringLiteral("closePropertyBar"));
    close->setAutoRaise(true);
    close->setIcon(QApplication::style()->standardIcon(QStyle::SP_TitleBarCloseButton));
    connect(close, &QToolButton::clicked, this, &CConnectPropertyBar::closeRequested);
    setCornerWidget(close, Qt::TopRightCorner);
}

void CConnectPropertyBar::Show(const CConnection& record, const std::string& timestampFormat) {
    m_connect->Show(record, timestampFormat);
    // The process pages are reset only when the pid changes. Selecting another row of the same
    // process keeps what is shown and requests nothing.
    if (!m_process || record.pid == m_process->Pid()) return;
    m_process->SetPid(record.pid);
    m_process->Info()->ClearValues();
    // Resetting the marker lets a version request go out for the new pid once its modules are
    // listed.
    m_versionsAskedFor = -1;
    m_details.Request(record.pid);
}

void CConnectPropertyBar::Clear() {
    m_connect->Clear();
    if (!m_process) return;
    m_process->Clear();
    m_modules->Clear();
    m_versionsAskedFor = -1;
}

void CConnectPropertyBar::OnDetails(const CProcessDetails& details) {
    if (details.pid != m_process->Pid()) return;  // asked for a row that is no longer shown
    m_process->Fill(details);
    // A true result from Fill means the module list was rebuilt for a new pid, so versions may be
    // due.
    if (m_modules->Fill(details)) RequestVersionsIfVisible();
}

void CConnectPropertyBar::RequestVersionsIfVisible() {
    // Versions are requested only when the modules tab is current, the list belongs to a real pid
    // and its versions are not already filled.
    if (!m_modules || currentWidget() != m_modules || m_modules->VersionsFilled() || m_modules->Pid() < 0) return;
    // For example, once pid 812 has been asked for, switching away and back before the reply
    // arrives returns here instead of sending a second request.
    if (m_versionsAskedFor == m_modules->Pid()) return;  // on its way
    m_versionsAskedFor = m_modules->Pid();
    m_details.RequestModuleVersions(m_modules->Pid(), m_modules->Modules());
}

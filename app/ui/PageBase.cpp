/*
 * Implements the behaviour every page shares. Refresh requests are gated on the page's enable bit,
 * and each registered list gets its grid colours when added and again on every options change.
 * Reports are saved through CReportWriter, with an error box naming the path when writing fails.
 * Context menus get submenus for copying cells and for sending an address to another tool. Every
 * error box joins a translated text with the system's message for a code.
 */
#include "app/ui/PageBase.h"

#include <QMenu>
#include <QMessageBox>

#include "app/DiagnosticLog.h"
#include "app/ErrorText.h"
#include "app/ReportWriter.h"
#include "app/SettingsKeys.h"
#include "app/StringIds.h"
#include "app/ui/AppInfo.h"
#include "app/ui/ShellServices.h"
#include "app/ui/UiText.h"
#include "controls/ExtReportCtrl.h"
#include "controls/ReportListSource.h"
#include "controls/RowColors.h"
#include "core/QuillException.h"

namespace {
// Language numbers of the send-to items: Ping, Tracer, Whois.
uint32_t SendToString(int tool) {
    // Only 6 and 7 have their own text; 8 and any other number fall to the Whois text.
    switch (tool) {
    case 6: return IDS_CMD_PING_TO;
    case 7: return IDS_CMD_TRACER_TO;
    default: return IDS_CMD_WHOIS_TO;
    }
}
}  // namespace

CPageBase::CPageBase(int menuCommand, QWidget* parent) : QWidget(parent), m_menuCommand(menuCommand) {
    // Runs at each page construction, but the icons are registered only the first time.
    InitShellResources();
}

void CPageBase::RequestRefresh() {
    // With bit 0 the setting is never read, so the page always refreshes; a zero answer for a set
    // bit skips OnRefresh entirely.
    if (m_enableBit != 0 && CXmlSettings::GetInstance().IsToolEnabled(m_enableBit) == 0) return;
    OnRefresh();
}

void CPageBase::AddList(CExtReportCtrl* list) {
    m_lists << list;
    ApplyGridColors(list);
}

void CPageBase::ApplyGridColors(CExtReportCtrl* list) {
    const CGeneralSettings& general = AppSettings().General;
    const QPalette& palette = list->palette();
    // Both colours are resolved through StatusBack against the list's own palette; alternating
    // colours are on only when UseGridColors is nonzero.
    list->SetGridColors(general.UseGridColors.Get() != 0, StatusBack(palette, general.GridColor1.Get()),
                        StatusBack(palette, general.GridColor2.Get()));
}

void CPageBase::OnOptions() {
    // Only lists registered through AddList are recoloured here.
    for (CExtReportCtrl* list : m_lists) ApplyGridColors(list);
}

void CPageBase::OnSaveReport(const QString& path) {
    // Only the first (main) list is written, under the window title; a page with no lists writes
    // nothing and shows no message.
    if (!m_lists.isEmpty()) SaveListReport(windowTitle().toStdString(), *m_lists.first(), path);
}

bool CPageBase::SaveListReport(const std::string& title, CExtReportCtrl& list, const QString& path,
                               const std::string& heading) {
    CReportWriter writer;
    writer.SetTitle(title);
    writer.SetHeading(heading);
    // SaveList's result goes to ShowSaveResult, where 0 means written.
    return ShowSaveResult(writer, writer.SaveList(CReportListSource(list), path.toStdString()), path);
}

bool CPageBase::WriteReportFile(CReportWriter& writer, const QString& path) {
    return ShowSaveResult(writer, writer.WriteReport(path.toStdString()), path);
}

bool CPageBase::ShowSaveResult(const CReportWriter& writer, int result, const QString& path) {
    // Any nonzero result shows the path that failed, followed by the message for the writer's last
    // error code.
    if (result == 0) return true;
    ShowSystemError(TrFields(IDS_REPORT_SAVE_FAILED, {path}), writer.GetLastErrorCode());
    return false;
}

void CPageBase::CopyCell(CExtReportCtrl* list, int column) {
    const int row = list->SelectionMark();
    // A row of -1 means no selection mark, and nothing is copied.
    if (row < 0) return;
    CopyTextToClipboard(list->CellText(row, column));
}

QString CPageBase::FormatError(uint32_t code) {
    return QString::fromStdString(ErrorText(static_cast<int>(code)));
}

void CPageBase::AddCopyMenu(QMenu* menu, CExtReportCtrl* list, const QVector<QPair<QString, int>>& columns) {
    QMenu* copy = menu->addMenu(Tr(IDS_MENU_COPY));
    for (const auto& [title, column] : columns) {
        const int col = column;
        // The column is copied into an int so each item's lambda keeps its own value after the
        // loop moves on.
        copy->addAction(title, this, [this, list, col] { CopyCell(list, col); });
    }
    copy->addAction(Tr(IDS_CMD_ALL_FIELDS), this, [this, list] { CopyCell(list, -1); });
    // The items are always added; only the submenu's enabled state follows whether a row is
    // marked.
    copy->setEnabled(list->SelectionMark() >= 0);
}

void CPageBase::AddSendToMenu(QMenu* menu, const QString& title, const QVector<int>& tools,
                              std::function<QString()> address) {
    QMenu* sendTo = menu->addMenu(title);
    for (int tool : tools) {
        sendTo->addAction(Tr(SendToString(tool)), this, [this, tool, address] {
            // The address is asked for when the item is chosen, not when the menu is built; an
            // empty text sends nothing.
            const QString text = address();
            if (!text.isEmpty()) emit sendIp(text, tool);
        });
    }
}

void CPageBase::ShowRefreshError(const char* className, uint32_t errorString, const CQuillException& error) {
    const std::string function = std::string(className) + "::OnRefresh";
    Log(function.c_str(), "  exception: %u", error.GetCode());
    // Without a message, the text is followed by the system's message for the code; with one, the
    // exception's own message is appended instead.
    if (error.GetMessage().empty()) {
        ShowSystemError(Tr(errorString), error.GetCode());
        return;
    }
    QMessageBox::critical(this, QString::fromUtf8(kAppTitle), Tr(errorString) + QString::fromStdString(error.GetMessage()));
}

void CPageBase::ShowSystemError(const QString& text, uint32_t code) {
    QMessageBox::critical(this, QString::fromUtf8(kAppTitle), text + FormatError(code));
}

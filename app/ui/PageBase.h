#pragma once
// Base of every tool page and sub-page: the requests the main window sends
// (refresh, options changed, save report), the grid colours of its lists,
// copying cells and rows, sending an address to another tool, and the
// message box of a failed refresh.
#include <QList>
#include <QVector>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <string>

class CExtReportCtrl;
class CQuillException;
class CReportWriter;
class QAction;
class QMenu;

class CPageBase : public QWidget {
    Q_OBJECT
public:
    // `menuCommand` is the Tools menu command of the page's tool (0 for sub-pages).
    CPageBase(int menuCommand, QWidget* parent = nullptr);

    int MenuCommand() const { return m_menuCommand; }

    // The refresh request of the main window: OnRefresh, unless the page's
    // bit of "Debug.EnableTools" is clear.
    void RequestRefresh();

    // Copies one column of the row holding the selection mark, or all its
    // columns (column -1 or past the last) joined by ", ".
    virtual void CopyCell(CExtReportCtrl* list, int column);
    // Re-reads the page's data. The base does nothing.
    virtual void OnRefresh() {}
    // Re-reads the settings the options dialog may have changed; the base
    // applies the grid colours to every list of the page.
    virtual void OnOptions();
    // Writes the page's report to `path` (the base: its main list, when it has one).
    virtual void OnSaveReport(const QString& path);
    // Puts a host or address into the page's host field (Ping, Tracer, Whois).
    virtual void SetHostText(const QString& text) {}

    // Tool-bar commands forwarded while the page is selected.
    virtual bool IsCommandEnabled(int command) const { return false; }
    virtual bool IsCommandChecked(int command) const { return false; }
    virtual void OnCommand(int command) {}
    // Entries of the page's own in the View menu while the page is selected.
    virtual QList<QAction*> ViewMenuActions() const { return {}; }

    // The lists of the page; the first is its main list.
    const QVector<CExtReportCtrl*>& Lists() const { return m_lists; }

    // The system's message for an error code; empty when it has none.
    static QString FormatError(uint32_t code);

signals:
    // Put `text` into another tool (6 Ping, 7 Tracer, 8 Whois) and switch there.
    void sendIp(const QString& text, int tool);
    // What IsCommandEnabled or IsCommandChecked answer may have changed (a
    // new selection); the main window asks again.
    void commandStateChanged();

protected:
    // The page's bit of "Debug.EnableTools" (0: the page always refreshes).
    void SetToolEnableBit(uint32_t bit) { m_enableBit = bit; }
    // Registers a list: grid colours now and after every options change.
    void AddList(CExtReportCtrl* list);
    // Applies "UseGridColors", "Grid Color 1" and "Grid Color 2" to a list.
    static void ApplyGridColors(CExtReportCtrl* list);
    // Adds the "C&opy" submenu: one item per (title, column), then "&All Fields".
    void AddCopyMenu(QMenu* menu, CExtReportCtrl* list, const QVector<QPair<QString, int>>& columns);
    // Adds the "S&end IP to" submenu with the given tools; `address` gives the text to send.
    void AddSendToMenu(QMenu* menu, const QString& title, const QVector<int>& tools,
                       std::function<QString()> address);
    // Logs "  exception: %u" under "<className>::OnRefresh" and shows the
    // page's refresh-error text followed by the system's message.
    void ShowRefreshError(const char* className, uint32_t errorString, const CQuillException& error);
    // An error box: `text` followed by the system's message for `code`.
    void ShowSystemError(const QString& text, uint32_t code);
    // Save Report of one list under `title` (the base's OnSaveReport), and of
    // what `writer` holds. Both write the whole path they are given and show
    // which file could not be written and why; true when it was written.
    bool SaveListReport(const std::string& title, CExtReportCtrl& list, const QString& path,
                        const std::string& heading = {});
    bool WriteReportFile(CReportWriter& writer, const QString& path);

private:
    bool ShowSaveResult(const CReportWriter& writer, int result, const QString& path);

    int m_menuCommand;
    uint32_t m_enableBit = 0;
    QVector<CExtReportCtrl*> m_lists;
};

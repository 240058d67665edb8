#pragma once
// A tool page made of a title bar and one list (optionally a host field
// above it), and the title bar, status panes and host field every tool page
// is built from. A page built on it gives its columns, the settings group and
// keys its list layout is kept under and its report title.
#include <QLabel>
#include <QVBoxLayout>
#include <string>
#include <vector>

#include "app/ui/PageBase.h"
#include "controls/ExtReportCtrl.h"

class QComboBox;
class CSettingsGroup;
class CRecentGroup;

struct PageColumn {
    uint32_t titleString;  // language string; 0 to use `literal`
    int width;
    Qt::Alignment alignment = Qt::AlignLeft;
    const char* literal = nullptr;
};

class CListToolPage : public CPageBase {
    Q_OBJECT
public:
    CExtReportCtrl* List() const { return m_list; }
    void OnSaveReport(const QString& path) override;

protected:
    CListToolPage(int tool, const QVector<PageColumn>& columns, const char* group, const char* widthKey,
                  const char* orderKey, uint32_t reportTitle, QWidget* parent);
    ~CListToolPage() override;
    // The page's own settings group: loaded now, saved when the page goes
    // (when `saveOnClose`).
    void UseSettingsGroup(CSettingsGroup* group, bool saveOnClose);
    // Adds an editable host field above the list, filled from the recent list.
    QComboBox* AddHostField(uint32_t labelString, const CRecentGroup& recent);
    void SetHostFieldText(const QString& text);
    QVBoxLayout* Layout() const { return m_layout; }

private:
    void ShowContextMenu(const QPoint& position);

    CExtReportCtrl* m_list;
    QVBoxLayout* m_layout;
    QComboBox* m_host = nullptr;
    CSettingsGroup* m_settings = nullptr;
    bool m_saveSettings = false;
    uint32_t m_reportTitle;
};

// Builds the title bar of a tool page: its icon and title.
QWidget* MakePageTitle(int tool, QWidget* parent);
// A sunken status-bar pane of at least `width` pixels, added to `panes`.
QLabel* AddStatusPane(QWidget* bar, QBoxLayout* panes, int width);
// An editable host field filled with a recent list (newest first).
QComboBox* MakeHostField(const std::vector<std::string>& recent, QWidget* parent);

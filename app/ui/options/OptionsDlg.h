#pragma once
// The options dialog: the list of option groups on the left, the page of the
// selected group on the right. Pages take their values from the in-memory
// settings; OK checks every page's ranges, then stores the changed values of
// every page (shown or not), and the pages of the tool groups save their own
// group at once. Cancel stores nothing.
//
// After exec() returns QDialog::Accepted the caller applies the options
// (notify the pages, re-schedule the update check, re-apply the look when the
// "Theme" changed mark is set, save "General"); ChangedGroups() tells which
// groups got a new value, for callers that want to do less.
//
//   COptionsDlg dialog(this, currentTool);          // Options...
//   COptionsDlg dialog(this, currentTool, true);    // Language...
//   connect(&dialog, &COptionsDlg::HelpRequested, this, &Window::OpenHelp);
//   if (dialog.exec() == QDialog::Accepted) ApplyOptions();
#include <QDialog>

#include <string>
#include <vector>

#include "app/SettingsKeys.h"

class QListWidget;
class QStackedWidget;
class COptPage;

// What the options dialog edits and where it looks; empty fields mean the
// program's own settings, document and language folder.
struct COptionsDlgContext {
    CAppSettings* settings = nullptr;
    CXmlSettings* document = nullptr;
    std::string languageFolder;
};

class COptionsDlg : public QDialog {
    Q_OBJECT
public:
    // Positions of the group list.
    enum Position {
        kGeneral = 0, kInterface, kLanguage, kUpdates, kSeparator,
        kNetStat, kStatistics, kArp, kPing, kTracer, kWhois, kHttpChecker,
        kPositionCount
    };

    using Context = COptionsDlgContext;

    // `selectedTool` is the index of the main window's current tool;
    // `languagePage` opens the dialog on the language page instead.
    COptionsDlg(QWidget* parent, int selectedTool, bool languagePage = false, Context context = {});

    // The position shown first, by the rule of the constructor's arguments.
    static int InitialPosition(int selectedTool, bool languagePage);
    // The help context of a list position (-1: nothing selected).
    static uint32_t HelpContext(int position);

    // Shows the page of a position; the separator cannot be selected.
    void SelectPosition(int position);
    int CurrentPosition() const;
    COptPage* Page(int position) const;

    // Names of the settings groups that got a new value on OK.
    const std::vector<std::string>& ChangedGroups() const { return m_changedGroups; }

    void accept() override;

signals:
    // The help button: open help at this context number.
    void HelpRequested(uint32_t context);

private:
    struct Entry {
        uint32_t textId;
        int toolIndex;
        const char* group;
    };
    static const Entry kEntries[kPositionCount];

    void AddPages(CAppSettings& settings, CXmlSettings& doc, const std::string& languageFolder);

    QListWidget* m_list;
    QStackedWidget* m_stack;
    COptPage* m_pages[kPositionCount] = {};
    std::vector<std::string> m_changedGroups;
};

// The name other code may know the dialog by.
using COptionsDialog = COptionsDlg;

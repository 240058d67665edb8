#pragma once
// The application object: runs the whole start-up, the main window and the
// final clean-up.
#include "app/ui/ToolRegistry.h"

class CLarkspurDlg;

class CLarkspurApp {
public:
    // Every tool of the program registered (app/main/AllTools.h).
    CLarkspurApp();

    // Runs start-up, the main window until it closes, and clean-up. Returns
    // the process exit code (0 also after a normal end; 1 when start-up stopped).
    int InitInstance(int& argc, char** argv);

    // Start-up up to the main window, for callers that drive the window
    // themselves (tests). False when start-up stopped (language failure).
    bool StartUp();
    // Creates the main window (start-up step "Create UI form...") with the
    // tools of Tools().
    CLarkspurDlg* CreateMainWindow();
    // The tools the window is built from; a test may replace an entry
    // before CreateMainWindow.
    CToolRegistry& Tools() { return m_tools; }
    void CleanUp();

    // The path of the language file named by "Language", else "LanguageDefault".
    static bool LoadLanguage();

private:
    CToolRegistry m_tools;
};

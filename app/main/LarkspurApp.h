#pragma once
// The application object: runs the whole start-up, the main window and the
// final clean-up.
class CLarkspurDlg;

class CLarkspurApp {
public:
    // Runs start-up, the main window until it closes, and clean-up. Returns
    // the process exit code (0 also after a normal end; 1 when start-up stopped).
    int InitInstance(int& argc, char** argv);

    // Start-up up to the main window, for callers that drive the window
    // themselves (tests). False when start-up stopped (language failure).
    bool StartUp();
    // Creates the main window (start-up step "Create UI form...").
    CLarkspurDlg* CreateMainWindow();
    void CleanUp();

    // The path of the language file named by "Language", else "LanguageDefault".
    static bool LoadLanguage();
};

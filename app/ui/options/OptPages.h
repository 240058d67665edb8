#pragma once
// The option pages, one per settings group of the options dialog.
#include <QPushButton>

#include "app/ui/options/OptPage.h"

class QComboBox;
class QLineEdit;
class QListWidget;

// A button showing a colour; clicking it opens a colour chooser that offers
// the button's default colour as a ready choice.
class CColorButton : public QPushButton {
    Q_OBJECT
public:
    CColorButton(const QString& text, ColorRef color, ColorRef defaultColor, QWidget* parent = nullptr);
    ColorRef Color() const { return m_color; }
    void SetColor(ColorRef color);

private:
    void Choose();

    ColorRef m_color;
    ColorRef m_default;
};

class COptGeneralPage : public COptPage {
    Q_OBJECT
public:
    COptGeneralPage(CGeneralSettings& settings, CXmlSettings& doc, QWidget* parent = nullptr);
    // Puts a chosen sound file into the page and plays it once.
    void SetSoundFile(const QString& path);

private:
    void BrowseSoundFile();
    QLineEdit* m_waveFile;
};

class COptInterfacePage : public COptPage {
    Q_OBJECT
public:
    COptInterfacePage(CGeneralSettings& settings, CXmlSettings& doc, QWidget* parent = nullptr);

private:
    void AddColor(uint32_t textId, CColorSetting& setting, ColorRef defaultColor, class QGridLayout* grid,
                  int row, int column);
};

class COptLanguagePage : public COptPage {
    Q_OBJECT
public:
    // `languageFolder` holds the "*.rc" files; `downloadAddress` is the vendor's
    // language page (empty: the download button is disabled).
    COptLanguagePage(CGeneralSettings& settings, CXmlSettings& doc, const std::string& languageFolder,
                     const std::string& downloadAddress, QWidget* parent = nullptr);

private:
    // Selects the item of that file name (case-insensitive); false when none.
    bool SelectFile(const std::string& fileName);
    QListWidget* m_list;
};

class COptUpdatesPage : public COptPage {
    Q_OBJECT
public:
    COptUpdatesPage(CGeneralSettings& settings, CXmlSettings& doc, QWidget* parent = nullptr);
};

class COptNetstatPage : public COptPage {
    Q_OBJECT
public:
    COptNetstatPage(CNetStatSettings& settings, CXmlSettings& doc, QWidget* parent = nullptr);
};

class COptStatsPage : public COptPage {
    Q_OBJECT
public:
    COptStatsPage(CStatisticsSettings& settings, CXmlSettings& doc, QWidget* parent = nullptr);
};

class COptArpPage : public COptPage {
    Q_OBJECT
public:
    COptArpPage(CArpSettings& settings, CXmlSettings& doc, QWidget* parent = nullptr);
};

class COptPingPage : public COptPage {
    Q_OBJECT
public:
    COptPingPage(CPingSettings& settings, CXmlSettings& doc, QWidget* parent = nullptr);
};

class COptTracerPage : public COptPage {
    Q_OBJECT
public:
    COptTracerPage(CTracerSettings& settings, CXmlSettings& doc, QWidget* parent = nullptr);
};

class COptWhoisPage : public COptPage {
    Q_OBJECT
public:
    COptWhoisPage(CWhoisSettings& settings, CXmlSettings& doc, QWidget* parent = nullptr);
};

class COptHttpCheckerPage : public COptPage {
    Q_OBJECT
public:
    COptHttpCheckerPage(CHttpCheckerSettings& settings, CXmlSettings& doc, QWidget* parent = nullptr);
};

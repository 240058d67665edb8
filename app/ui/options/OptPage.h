#pragma once
// The base of the option pages. A page shows its settings' values in its
// controls when it is built and touches the settings only when the dialog is
// confirmed: Validate checks the number fields against their ranges, Apply
// stores every value the user changed (raising that setting's changed mark).
#include <QSpinBox>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

#include "app/SettingsKeys.h"

class QCheckBox;
class QFormLayout;
class QLineEdit;
class QVBoxLayout;

// A number field whose arrows stay inside the allowed range while the keyboard
// may enter any value, so that a value outside is reported with a message
// when the page is read instead of being changed silently.
class CNumberEdit : public QSpinBox {
    Q_OBJECT
public:
    CNumberEdit(int minimum, int maximum, QWidget* parent = nullptr);
    int Minimum() const { return m_minimum; }
    int Maximum() const { return m_maximum; }
    bool InRange() const { return value() >= m_minimum && value() <= m_maximum; }
    void stepBy(int steps) override;

protected:
    StepEnabled stepEnabled() const override;

private:
    int m_minimum;
    int m_maximum;
};

class COptPage : public QWidget {
    Q_OBJECT
public:
    // `doc` receives the group saves of the pages that save their own group.
    COptPage(CXmlSettings& doc, QWidget* parent = nullptr);

    // The first number field outside its range, or nullptr when all are fine.
    CNumberEdit* FindValueOutOfRange() const;
    // Stores every changed value; true when any setting changed. Pages that
    // own a settings group save it here as well.
    virtual bool Apply();

protected:
    // A check box bound to an integer flag, placed on the page by AddCheck,
    // left for the caller to place by BindCheck.
    QCheckBox* AddCheck(uint32_t textId, CIntSetting& setting);
    QCheckBox* BindCheck(uint32_t textId, CIntSetting& setting);
    // A number field bound to an integer setting. With `scale` 1000 the field
    // shows seconds of a setting held in milliseconds (truncated).
    CNumberEdit* AddNumber(uint32_t textId, CIntSetting& setting, int minimum, int maximum,
                           int scale = 1);
    // A number field of 1 to 3600 seconds for a setting held in milliseconds.
    CNumberEdit* AddSeconds(uint32_t textId, CIntSetting& setting);
    // A text field bound to a text setting, for the caller to place.
    QLineEdit* AddText(CStringSetting& setting);
    // Any other binding: `store` returns true when it changed its setting.
    void AddBinding(std::function<bool()> store) { m_bindings.push_back(std::move(store)); }
    // Ends the page's layout; `ownGroup` is saved to the document whenever
    // the page is applied.
    void FinishPage(CSettingsGroup* ownGroup = nullptr);

    QVBoxLayout* Layout() const { return m_layout; }
    QFormLayout* Form();
    CXmlSettings& Document() const { return m_doc; }

private:
    CXmlSettings& m_doc;
    QVBoxLayout* m_layout;
    QFormLayout* m_form = nullptr;
    CSettingsGroup* m_ownGroup = nullptr;
    std::vector<std::function<bool()>> m_bindings;
    std::vector<CNumberEdit*> m_numbers;
};

// Text of a language string as a QString.
QString LangText(uint32_t number);

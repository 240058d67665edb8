#pragma once
// The Advanced dialog of the rule editor: the program a rule runs with its
// parameters and window switch, the colours and bold font of Select, and the
// popup message. OK writes the values into the rule it was given.
#include <QDialog>
#include <QColor>

#include "monitor/ConRule.h"

class QCheckBox;
class QFormLayout;
class QLineEdit;
class QPushButton;

class CConActionsPage : public QDialog {
    Q_OBJECT
public:
    CConActionsPage(CConRule& rule, QWidget* parent = nullptr);

    void accept() override;

    // For rules whose program is one command text (ARP rules): the program
    // field takes the whole text, the parameters and window rows go, and the
    // tooltip lists `placeholders`.
    void UseCommandText(const QString& placeholders);

    // Asks for the program file.
    void OnBrowse();
    void OnTextColor();
    void OnBackColor();

    QColor TextColor() const { return m_textColor; }
    QColor BackColor() const { return m_backColor; }
    void SetTextColor(const QColor& color);
    void SetBackColor(const QColor& color);

private:
    static void PaintSwatch(QPushButton* button, const QColor& color);

    CConRule& m_rule;
    QColor m_textColor;
    QColor m_backColor;
    QFormLayout* m_programLayout = nullptr;
    QLineEdit* m_program = nullptr;
    QLineEdit* m_parameters = nullptr;
    QCheckBox* m_window = nullptr;
    QCheckBox* m_textColorOn = nullptr;
    QCheckBox* m_backColorOn = nullptr;
    QPushButton* m_textButton = nullptr;
    QPushButton* m_backButton = nullptr;
    QCheckBox* m_bold = nullptr;
    QLineEdit* m_message = nullptr;
};

// Colours of rules (red in the lowest byte) as Qt colours and back.
QColor RuleColorToQColor(uint32_t color);
uint32_t QColorToRuleColor(const QColor& color);

/*
 * Supplies what all option pages share. Each Add or Bind helper creates a control preset from its
 * setting and queues a closure in m_bindings that writes the control back only when it differs.
 * Number fields are also kept in m_numbers, so FindValueOutOfRange can check them all before Apply
 * runs. Apply runs the closures in the order they were added, then saves the group that FinishPage
 * named, if any.
 */
#include "app/ui/options/OptPage.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <algorithm>

#include "app/Language.h"

namespace {
// What the keyboard may enter; the allowed range is checked on OK.
constexpr int kTypedMaximum = 999999;
constexpr int kSecondsMin = 1;
constexpr int kSecondsMax = 3600;
constexpr int kMsPerSecond = 1000;
}  // namespace

QString LangText(uint32_t number) { return QString::fromStdString(GetString(number)); }

CNumberEdit::CNumberEdit(int minimum, int maximum, QWidget* parent)
    : QSpinBox(parent), m_minimum(minimum), m_maximum(maximum) {
    // The spin box takes 0 to 999999, so a typed value outside [m_minimum, m_maximum] stays in the
    // field for FindValueOutOfRange to report instead of being clamped by Qt.
    setRange(0, kTypedMaximum);
    // Twice the width of the widest text the box accepts, six digits.
    setMaximumWidth(fontMetrics().horizontalAdvance(QString::number(kTypedMaximum)) * 2);
}

void CNumberEdit::stepBy(int steps) {
    // The arrows clamp into the page's range: with 1..30 and a typed 45, one step up gives 30, not
    // 46.
    setValue(std::clamp(value() + steps, m_minimum, m_maximum));
    selectAll();
}

QAbstractSpinBox::StepEnabled CNumberEdit::stepEnabled() const {
    // Each arrow is disabled once the value reaches that end of the range; a typed value above the
    // maximum leaves only the down arrow enabled.
    StepEnabled enabled = StepNone;
    if (value() < m_maximum) enabled |= StepUpEnabled;
    if (value() > m_minimum) enabled |= StepDownEnabled;
    return enabled;
}

COptPage::COptPage(CXmlSettings& doc, QWidget* parent)
    : QWidget(parent), m_doc(doc), m_layout(new QVBoxLayout(this)) {
    m_layout->setContentsMargins(0, 0, 0, 0);
}

QFormLayout* COptPage::Form() {
    // Created on the first number row, so the form lands in the vertical layout after whatever was
    // added before it; later number rows join the same form.
    if (!m_form) {
        m_form = new QFormLayout;
        m_layout->addLayout(m_form);
    }
    return m_form;
}

QCheckBox* COptPage::AddCheck(uint32_t textId, CIntSetting& setting) {
    QCheckBox* box = BindCheck(textId, setting);
    m_layout->addWidget(box);
    return box;
}

QCheckBox* COptPage::BindCheck(uint32_t textId, CIntSetting& setting) {
    auto* box = new QCheckBox(LangText(textId), this);
    box->setObjectName(QString::fromStdString(setting.Key()));
    // Any nonzero stored value shows as checked.
    box->setChecked(setting.Get() != 0);
    AddBinding([box, &setting] {
        // A stored flag other than 0 or 1 that the user left alone stays as it is.
        if ((setting.Get() != 0) == box->isChecked()) return false;
        setting.Set(box->isChecked() ? 1 : 0);
        return true;
    });
    return box;
}

CNumberEdit* COptPage::AddNumber(uint32_t textId, CIntSetting& setting, int minimum, int maximum,
                                 int scale) {
    auto* edit = new CNumberEdit(minimum, maximum, this);
    edit->setObjectName(QString::fromStdString(setting.Key()));
    // Integer division truncates: with scale 1000, a stored 2500 shows 2, and changing it to 3
    // stores 3000.
    const int shown = setting.Get() / scale;
    edit->setValue(shown);
    Form()->addRow(LangText(textId), edit);
    m_numbers.push_back(edit);
    // Compared in the unit shown, so a stored 1500 ms left at "1" keeps its 1500.
    AddBinding([edit, &setting, shown, scale] {
        if (edit->value() == shown) return false;
        setting.Set(edit->value() * scale);
        return true;
    });
    return edit;
}

CNumberEdit* COptPage::AddSeconds(uint32_t textId, CIntSetting& setting) {
    return AddNumber(textId, setting, kSecondsMin, kSecondsMax, kMsPerSecond);
}

void COptPage::FinishPage(CSettingsGroup* ownGroup) {
    // The stretch keeps the controls packed at the top; anything added after FinishPage would sit
    // below it.
    m_layout->addStretch(1);
    m_ownGroup = ownGroup;
}

QLineEdit* COptPage::AddText(CStringSetting& setting) {
    auto* edit = new QLineEdit(QString::fromStdString(setting.Get()), this);
    edit->setObjectName(QString::fromStdString(setting.Key()));
    AddBinding([edit, &setting] {
        std::string value = edit->text().toStdString();
        // Equal text leaves the setting untouched, so its changed mark is not raised.
        if (value == setting.Get()) return false;
        setting.Set(value);
        return true;
    });
    return edit;
}

CNumberEdit* COptPage::FindValueOutOfRange() const {
    for (CNumberEdit* edit : m_numbers)
        if (!edit->InRange()) return edit;
    return nullptr;
}

bool COptPage::Apply() {
    bool changed = false;
    // Uses |= rather than ||, so every binding still runs after one reports a change.
    for (auto& store : m_bindings) changed |= store();
    // The own group is saved on every Apply, whether or not a binding changed something.
    if (m_ownGroup) m_ownGroup->Save(m_doc);
    return changed;
}

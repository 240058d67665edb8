/*
 * Builds the Advanced dialog for one connection rule and copies its values back into that rule on
 * OK. The constructor fills every widget from the rule and keeps the two colours as QColor
 * members; the colour buttons open a colour dialog and go through SetTextColor and SetBackColor,
 * which store the colour and repaint the button's swatch. The browse button fills the program
 * field from a file dialog, and UseCommandText can be called after construction to hide the
 * parameters and window rows. Only accept writes to the rule, so Cancel leaves it untouched.
 */
#include "monitor/ui/ConActionsPage.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/StringIds.h"
#include "app/ui/UiText.h"
#include "monitor/ui/DialogButtons.h"

// Rule colours keep red in the lowest byte, green in the next and blue in the third; the top byte
// is ignored. For example, 0x0000FF gives red 255, green 0, blue 0.
QColor RuleColorToQColor(uint32_t color) {
    return QColor(int(color & 0xFF), int((color >> 8) & 0xFF), int((color >> 16) & 0xFF));
}

// The inverse of RuleColorToQColor: alpha is dropped and the top byte is always zero, so QColor(0,
// 128, 255) gives 0xFF8000.
uint32_t QColorToRuleColor(const QColor& color) {
    return uint32_t(color.red()) | (uint32_t(color.green()) << 8) | (uint32_t(color.blue()) << 16);
}

// The colour members start from the rule, so OK without touching the colour buttons writes the
// same lower three bytes back.
CConActionsPage::CConActionsPage(CConRule& rule, QWidget* parent)
    : QDialog(parent), m_rule(rule), m_textColor(RuleColorToQColor(rule.textColor)),
      m_backColor(RuleColorToQColor(rule.backColor)) {
    setObjectName(QStringLiteral("ConActionsPage"));
    setWindowTitle(Tr(IDS_ARP_ADV_CAPTION));

    auto* program = new QGroupBox(Tr(IDS_ARP_ADV_RUN_PROGRAM), this);
    m_program = new QLineEdit(QString::fromStdString(rule.command), program);
    m_program->setObjectName(QStringLiteral("program"));
    auto* browse = new QToolButton(program);
    browse->setObjectName(QStringLiteral("browse"));
    browse->setText(QStringLiteral("..."));
    browse->setToolTip(Tr(IDS_BROWSE_PROGRAM_TIP));
    connect(browse, &QToolButton::clicked, this, &CConActionsPage::OnBrowse);
    m_parameters = new QLineEdit(QString::fromStdString(rule.commandParameters), program);
    m_parameters->setObjectName(QStringLiteral("parameters"));
    m_parameters->setToolTip(QStringLiteral(
        "%LOC_ADDR% %LOC_PORT% %REM_ADDR% %REM_PORT% %PID% %PROCESS% %HOSTNAME% %COUNTRY% %CCODE%"));
    m_window = new QCheckBox(Tr(IDS_RULE_PROGRAM_WINDOW), program);
    m_window->setObjectName(QStringLiteral("commandWindow"));
    m_window->setToolTip(Tr(IDS_RULE_PROGRAM_WINDOW_TIP));
    m_window->setChecked(rule.commandWindow);
    auto* pathRow = new QHBoxLayout;
    pathRow->addWidget(m_program, 1);
    pathRow->addWidget(browse);
    // Kept as a member so UseCommandText can later hide rows, which it finds by their field
    // widgets.
    m_programLayout = new QFormLayout(program);
    m_programLayout->addRow(Tr(IDS_RULE_PROGRAM_LABEL), pathRow);
    m_programLayout->addRow(Tr(IDS_RULE_PARAMETERS_LABEL), m_parameters);
    m_programLayout->addRow(m_window);

    auto* selection = new QGroupBox(Tr(IDS_ARP_ADV_SELECTION), this);
    m_textColorOn = new QCheckBox(selection);
    m_textColorOn->setObjectName(QStringLiteral("textColorOn"));
    m_textColorOn->setChecked(rule.textColorOn);
    m_textButton = new QPushButton(Tr(IDS_ARP_ADV_TEXT_COLOR), selection);
    m_textButton->setObjectName(QStringLiteral("textColor"));
    connect(m_textButton, &QPushButton::clicked, this, &CConActionsPage::OnTextColor);
    m_backColorOn = new QCheckBox(selection);
    m_backColorOn->setObjectName(QStringLiteral("backColorOn"));
    m_backColorOn->setChecked(rule.backColorOn);
    m_backButton = new QPushButton(Tr(IDS_ARP_ADV_BACK_COLOR), selection);
    m_backButton->setObjectName(QStringLiteral("backColor"));
    connect(m_backButton, &QPushButton::clicked, this, &CConActionsPage::OnBackColor);
    m_bold = new QCheckBox(Tr(IDS_RULE_BOLD_FONT), selection);
    m_bold->setObjectName(QStringLiteral("bold"));
    m_bold->setChecked(rule.bold);
    auto* selectionLayout = new QHBoxLayout(selection);
    selectionLayout->addWidget(m_textColorOn);
    selectionLayout->addWidget(m_textButton);
    selectionLayout->addSpacing(12);
    selectionLayout->addWidget(m_backColorOn);
    selectionLayout->addWidget(m_backButton);
    selectionLayout->addSpacing(12);
    selectionLayout->addWidget(m_bold);
    selectionLayout->addStretch(1);
    // Swatches are painted only once the buttons exist, showing the starting colours.
    PaintSwatch(m_textButton, m_textColor);
    PaintSwatch(m_backButton, m_backColor);

    auto* messageBox = new QGroupBox(Tr(IDS_ARP_ADV_WINDOW_MESSAGE) + QLatin1Char(':'), this);
    m_message = new QLineEdit(QString::fromStdString(rule.message), messageBox);
    m_message->setObjectName(QStringLiteral("message"));
    auto* messageLayout = new QVBoxLayout(messageBox);
    messageLayout->addWidget(m_message);

    // The buttons connect to accept(), which dispatches to this class's override, so OK copies the
    // fields into the rule before closing.
    QDialogButtonBox* buttons = MakeOkCancelButtons(this);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(program);
    layout->addWidget(selection);
    layout->addWidget(messageBox);
    layout->addWidget(buttons);
    // The width starts at 480 pixels; the height comes from the layout's size hint.
    resize(480, sizeHint().height());
}

// Paints a 14×14 square in the colour with a gray one-pixel frame along its edges and uses it as
// the button's icon.
void CConActionsPage::PaintSwatch(QPushButton* button, const QColor& color) {
    QPixmap swatch(14, 14);
    swatch.fill(color);
    QPainter painter(&swatch);
    painter.setPen(Qt::gray);
    painter.drawRect(0, 0, 13, 13);
    button->setIcon(QIcon(swatch));
}

void CConActionsPage::SetTextColor(const QColor& color) {
    m_textColor = color;
    PaintSwatch(m_textButton, color);
}

void CConActionsPage::SetBackColor(const QColor& color) {
    m_backColor = color;
    PaintSwatch(m_backButton, color);
}

// getColor returns an invalid colour when the user cancels, so the check keeps the previous
// colour.
void CConActionsPage::OnTextColor() {
    const QColor color = QColorDialog::getColor(m_textColor, this);
    if (color.isValid()) SetTextColor(color);
}

void CConActionsPage::OnBackColor() {
    const QColor color = QColorDialog::getColor(m_backColor, this);
    if (color.isValid()) SetBackColor(color);
}

void CConActionsPage::OnBrowse() {
    // Programs are files with the executable bit; the second filter shows everything.
    const QString programs = QStringLiteral("%1 (*)").arg(Tr(IDS_FILTER_PROGRAMS));
    const QString all = QStringLiteral("%1 (*)").arg(Tr(IDS_FILTER_ALL_FILES));
    QFileDialog dialog(this);
    // The directory filters set below are applied to Qt's own dialog, so the native one is turned
    // off.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters({programs, all});
    const QDir::Filters executables = QDir::AllDirs | QDir::Files | QDir::Executable | QDir::NoDotAndDotDot;
    dialog.setFilter(executables);
    // Both name filters match every name, so only the QDir filter tells them apart: for the
    // programs filter it shows executables and directories, and for the other it shows every file
    // and directory. Directories stay in both so the user can still move between folders.
    connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog, programs, executables](const QString& filter) {
        dialog.setFilter(filter == programs ? executables : QDir::AllDirs | QDir::Files | QDir::NoDotAndDotDot);
    });
    // When the field already names a program, the dialog opens on that file.
    if (!m_program->text().isEmpty()) dialog.selectFile(m_program->text());
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        m_program->setText(dialog.selectedFiles().constFirst());
}

// The rows are hidden, not removed, so their widgets stay and accept still writes their unchanged
// values into commandParameters and commandWindow.
void CConActionsPage::UseCommandText(const QString& placeholders) {
    m_programLayout->setRowVisible(m_parameters, false);
    m_programLayout->setRowVisible(m_window, false);
    m_program->setToolTip(placeholders);
}

// Nothing is checked here. A colour is written even when its checkbox is off, so it is still there
// when the box is turned on again.
void CConActionsPage::accept() {
    m_rule.command = m_program->text().toStdString();
    m_rule.commandParameters = m_parameters->text().toStdString();
    m_rule.commandWindow = m_window->isChecked();
    m_rule.textColorOn = m_textColorOn->isChecked();
    m_rule.textColor = QColorToRuleColor(m_textColor);
    m_rule.backColorOn = m_backColorOn->isChecked();
    m_rule.backColor = QColorToRuleColor(m_backColor);
    m_rule.bold = m_bold->isChecked();
    m_rule.message = m_message->text().toStdString();
    QDialog::accept();
}

/*
 * Asks for a new hardware address in a line edit that starts with the current one as text. Random
 * fills the edit from a generator seeded once per dialog, and Original closes the dialog at once
 * with the reset flag set, without checking the text. OK goes through the overridden accept, which
 * parses the text and keeps the dialog open with the reason shown until parsing succeeds, so Mac()
 * holds a parsed address only after a plain OK. The restart box is mirrored into m_restart and
 * rewrites the note, so callers read Restart() and Reset() after the dialog has closed.
 */
#include "netcfg/ui/ChangeMacDlg.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/StringIds.h"
#include "app/ui/UiText.h"
#include "controls/RowColors.h"
#include "netcfg/IpConfigRows.h"
#include "netcfg/MacChange.h"

// The engine is seeded from std::random_device once here, and every Random press draws from that
// same engine.
CChangeMacDlg::CChangeMacDlg(QWidget* parent, const std::vector<uint8_t>& current, bool hasPermanentAddress)
    : QDialog(parent), m_random(std::random_device{}()), m_edit(new QLineEdit(this)), m_problem(new QLabel(this)),
      m_note(new QLabel(this)), m_restartBox(new QCheckBox(Tr(IDS_MAC_AUTO_RESTART), this)) {
    setObjectName(QStringLiteral("changeMacDialog"));
    setWindowTitle(TrPlain(IDS_MAC_CAPTION));
    setMinimumWidth(460);
    m_edit->setObjectName(QStringLiteral("macText"));
    m_edit->setText(QString::fromStdString(HardwareAddressText(current)));
    m_edit->setMaxLength(32);
    m_problem->setObjectName(QStringLiteral("macProblem"));
    QPalette warning = m_problem->palette();
    warning.setColor(QPalette::WindowText, TextColorOn(warning, QColor(0xb0, 0x00, 0x20)));
    m_problem->setPalette(warning);
    m_problem->setWordWrap(true);
    // The problem label stays hidden until accept finds a problem; PutRandom hides it again.
    m_problem->hide();
    m_note->setObjectName(QStringLiteral("macNote"));
    m_note->setWordWrap(true);
    m_restartBox->setObjectName(QStringLiteral("restart"));

    auto* random = new QPushButton(Tr(IDS_MAC_RANDOM), this);
    random->setObjectName(QStringLiteral("random"));
    auto* original = new QPushButton(Tr(IDS_MAC_ORIGINAL), this);
    original->setObjectName(QStringLiteral("original"));
    // With no permanent address the button is disabled, and the tooltip says why.
    original->setEnabled(hasPermanentAddress);
    if (!hasPermanentAddress) original->setToolTip(Tr(IDS_MAC_NO_PERMANENT));

    auto* group = new QGroupBox(TrPlain(IDS_MAC_GROUP), this);
    auto* row = new QHBoxLayout(group);
    row->addWidget(m_edit, 1);
    row->addWidget(random);

    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(original, QDialogButtonBox::ResetRole);
    buttons->addButton(Tr(IDS_DIALOG_OK_BUTTON), QDialogButtonBox::AcceptRole)->setObjectName(QStringLiteral("ok"));
    buttons->addButton(Tr(IDS_DIALOG_CANCEL_BUTTON), QDialogButtonBox::RejectRole)->setObjectName(QStringLiteral("cancel"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addWidget(m_problem);
    layout->addWidget(m_restartBox);
    layout->addWidget(m_note);
    layout->addStretch();
    layout->addWidget(buttons);

    connect(random, &QPushButton::clicked, this, &CChangeMacDlg::PutRandom);
    // m_restart follows the box so that Restart() still holds its state after the dialog has
    // closed, and the note is rebuilt for that state.
    connect(m_restartBox, &QCheckBox::toggled, this, [this](bool on) {
        m_restart = on;
        UpdateNote();
    });
    // This calls QDialog::accept directly and skips the parsing override, so m_mac stays empty and
    // the dialog still closes as Accepted; callers must test Reset() before they use Mac().
    connect(original, &QPushButton::clicked, this, [this] {
        m_reset = true;
        QDialog::accept();
    });
    connect(buttons, &QDialogButtonBox::accepted, this, &CChangeMacDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CChangeMacDlg::reject);
    // Sets the note for the unchecked start state.
    UpdateNote();
}

void CChangeMacDlg::PutRandom() {
    // Replacing the text makes any earlier problem message out of date; the new text is still
    // parsed when OK is pressed.
    m_edit->setText(QString::fromStdString(HardwareAddressText(RandomMac(m_random))));
    m_problem->hide();
}

void CChangeMacDlg::UpdateNote() {
    // The note is the general text, a line break, and then two parts picked by the restart flag.
    const bool restart = m_restart;
    m_note->setText(Tr(IDS_MAC_NOTE) + QLatin1Char('\n') +
                    Tr(restart ? IDS_MAC_NOTE_RESTART_1 : IDS_MAC_NOTE_NO_RESTART_1) +
                    Tr(restart ? IDS_MAC_NOTE_RESTART_2 : IDS_MAC_NOTE_NO_RESTART_2));
}

// Parsing into a local vector means m_mac changes only on success. On failure the reason is shown,
// the edit gets focus and the dialog stays open.
void CChangeMacDlg::accept() {
    std::vector<uint8_t> mac;
    const MacProblem problem = ReadMacText(m_edit->text().toStdString(), mac);
    if (problem != MacProblem::kNone) {
        m_problem->setText(QString::fromStdString(MacProblemText(problem)));
        m_problem->show();
        m_edit->setFocus();
        return;
    }
    m_mac = std::move(mac);
    QDialog::accept();
}

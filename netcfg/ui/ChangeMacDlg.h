#pragma once
// The "Change MAC Address" dialog of the Adapters tab: the new address
// (filled with the current one), "&Random", "&Original MAC" (the adapter's
// permanent address; off when it has none) and the restart check box with
// its note. OK refuses an address a link may not take and says why in the
// dialog, so nothing is written until the text is sound.
#include <QDialog>
#include <cstdint>
#include <random>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

class CChangeMacDlg : public QDialog {
    Q_OBJECT
public:
    CChangeMacDlg(QWidget* parent, const std::vector<uint8_t>& current, bool hasPermanentAddress);

    // The address read from the text (after OK without the reset flag).
    const std::vector<uint8_t>& Mac() const { return m_mac; }
    bool Restart() const { return m_restart; }
    // Closed with "&Original MAC".
    bool Reset() const { return m_reset; }

    QLineEdit* MacEdit() const { return m_edit; }
    QLabel* Problem() const { return m_problem; }
    QLabel* Note() const { return m_note; }

    void accept() override;

private:
    void PutRandom();
    void UpdateNote();

    std::mt19937 m_random;
    std::vector<uint8_t> m_mac;
    bool m_restart = false;
    bool m_reset = false;
    QLineEdit* m_edit;
    QLabel* m_problem;
    QLabel* m_note;
    QCheckBox* m_restartBox;
};

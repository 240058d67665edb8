#pragma once
// The About box: title and version, the notice with the current year, a link
// to the web site, and each data set the program ships with its source and
// licence (once each), then the icons' credit.
#include <QDialog>
#include <cstdint>
#include <vector>

// A data set the program ships, and the files of the program folder (or the
// library) it lives in.
struct ShippedDataSet {
    std::vector<const char*> files;
    uint32_t what;        // language string: what the data is
    uint32_t source;      // language string: whose it is and where it comes from
    const char* sourceUrl;
    const char* licence;  // licence name; null: `licenceText` (a language string)
    uint32_t licenceText;
    const char* licenceUrl;  // may be null
};

const std::vector<ShippedDataSet>& ShippedDataSets();

class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    explicit CAboutDlg(QWidget* parent = nullptr);
};

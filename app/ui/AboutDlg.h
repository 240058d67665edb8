#pragma once
// The About box: title and version, the notice with the current year, links
// to the web site and the support mail, and the credits of shipped data.
#include <QDialog>

class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    explicit CAboutDlg(QWidget* parent = nullptr);
};

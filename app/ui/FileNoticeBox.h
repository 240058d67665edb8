#pragma once
// Shows the notices about the program's own files (app/FileNotices.h): those
// gathered before the window existed at once, later ones as they come (from
// any thread). Each batch is one message box that does not block the window.
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include "app/FileNotices.h"

class QWidget;

class CFileNoticeBox : public QObject {
    Q_OBJECT
public:
    explicit CFileNoticeBox(QWidget* window);
    ~CFileNoticeBox() override;

    // The user's text of one notice.
    static QString NoticeText(const CFileNotice& notice);
    // The texts shown so far, oldest first (tests read them).
    const QStringList& ShownTexts() const { return m_shown; }
    // The box on screen, if any.
    QMessageBox* Box() const { return m_box; }

public slots:
    // Takes the pending notices and shows them (nothing when there are none).
    void ShowPending();

private:
    QWidget* m_window;
    QPointer<QMessageBox> m_box;
    QStringList m_shown;
};

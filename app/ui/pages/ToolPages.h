#pragma once
// The tool pages in tool-index order (NetStat's page is in netstat/ui). Each
// shows its tool's title and list with the tool's columns; the tools' engines
// plug into these classes.
#include <QPlainTextEdit>

#include "app/ui/pages/ListToolPage.h"

class CStatsPage : public CListToolPage {
    Q_OBJECT
public:
    explicit CStatsPage(QWidget* parent = nullptr);
};

class CArpPage : public CListToolPage {
    Q_OBJECT
public:
    explicit CArpPage(QWidget* parent = nullptr);
};

class CRoutePage : public CListToolPage {
    Q_OBJECT
public:
    explicit CRoutePage(QWidget* parent = nullptr);
};

class CPingPage : public CListToolPage {
    Q_OBJECT
public:
    explicit CPingPage(QWidget* parent = nullptr);
    void SetHostText(const QString& text) override { SetHostFieldText(text); }
};

class CTracerPage : public CListToolPage {
    Q_OBJECT
public:
    explicit CTracerPage(QWidget* parent = nullptr);
    void SetHostText(const QString& text) override { SetHostFieldText(text); }
};

// Whois shows its answer as text rather than a list.
class CWhoisPage : public CPageBase {
    Q_OBJECT
public:
    explicit CWhoisPage(QWidget* parent = nullptr);
    ~CWhoisPage() override;
    void SetHostText(const QString& text) override;
    void OnSaveReport(const QString& path) override;
    QString QueryText() const;

private:
    class QComboBox* m_query = nullptr;
    QPlainTextEdit* m_answer;
};

class CHttpCheckPage : public CListToolPage {
    Q_OBJECT
public:
    explicit CHttpCheckPage(QWidget* parent = nullptr);
};

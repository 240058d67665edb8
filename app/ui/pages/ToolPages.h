#pragma once
// The tool pages in tool-index order (NetStat's page is in netstat/ui, Ping's
// and Tracer's in tools/ui). Each
// shows its tool's title and list with the tool's columns; the tools' engines
// plug into these classes.
#include <QPlainTextEdit>

#include "app/ui/pages/ListToolPage.h"

class CStatsPage : public CListToolPage {
    Q_OBJECT
public:
    explicit CStatsPage(QWidget* parent = nullptr);
};

class CIpConfigPage : public CListToolPage {
    Q_OBJECT
public:
    explicit CIpConfigPage(QWidget* parent = nullptr);
};

class CArpPage : public CListToolPage {
    Q_OBJECT
public:
    explicit CArpPage(QWidget* parent = nullptr);
};

class CDnsQueryPage : public CListToolPage {
    Q_OBJECT
public:
    explicit CDnsQueryPage(QWidget* parent = nullptr);
};

class CRoutePage : public CListToolPage {
    Q_OBJECT
public:
    explicit CRoutePage(QWidget* parent = nullptr);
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

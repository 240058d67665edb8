#pragma once
// The tool pages in tool-index order (NetStat's page is in netstat/ui, the
// Statistics and Routes pages in netcfg/ui). Each shows its tool's title and
// list with the tool's columns; the tools' engines plug into these classes.
#include "app/ui/pages/ListToolPage.h"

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

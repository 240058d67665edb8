#pragma once
// The built-in pages of the tools whose own pages have not landed yet (the
// others live in their tools' ui folders). Each shows its tool's title and
// list with the tool's columns.
#include "app/ui/pages/ListToolPage.h"

class CArpPage : public CListToolPage {
    Q_OBJECT
public:
    explicit CArpPage(QWidget* parent = nullptr);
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

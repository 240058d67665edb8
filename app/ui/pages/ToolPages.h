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

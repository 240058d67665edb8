#pragma once
// One column of a list: its title, default width and alignment.
#include <QString>
#include <Qt>

struct CListColumn {
    QString title;
    int width = 80;
    Qt::Alignment alignment = Qt::AlignLeft;
};

#pragma once
// One column of a list: its title, default width and alignment; and what
// every list model answers alike.
#include <QString>
#include <QVariant>
#include <QVector>
#include <Qt>

struct CListColumn {
    QString title;
    int width = 80;
    Qt::Alignment alignment = Qt::AlignLeft;
};

// The header's title and alignment of a section.
QVariant ColumnHeaderData(const QVector<CListColumn>& columns, int section, Qt::Orientation orientation, int role);
// A cell's tool tip: its text, shown as written even when it looks like markup
// (cells hold outside text such as host and process names).
QVariant CellToolTip(const QString& text);

/*
 * Header and tool-tip answers shared by every list model, so each model answers these roles the
 * same way.
 */
#include "controls/ListColumn.h"

#include <QTextDocument>

QVariant ColumnHeaderData(const QVector<CListColumn>& columns, int section, Qt::Orientation orientation, int role) {
    if (orientation != Qt::Horizontal || section < 0 || section >= columns.size()) return {};
    if (role == Qt::DisplayRole) return columns[section].title;
    if (role == Qt::TextAlignmentRole) return QVariant::fromValue(columns[section].alignment | Qt::AlignVCenter);
    return {};
}

QVariant CellToolTip(const QString& text) {
    // Text Qt would take for markup is escaped and put in a whitespace-preserving paragraph, so it
    // shows exactly as written.
    if (!Qt::mightBeRichText(text)) return text;
    return QStringLiteral("<p style='white-space:pre'>%1</p>").arg(text.toHtmlEscaped());
}

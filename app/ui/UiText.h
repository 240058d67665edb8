#pragma once
// Language texts for widgets.
#include <QLocale>
#include <QString>
#include <QStringList>

#include "app/Language.h"
#include "app/StringIds.h"

// The language string as a QString.
inline QString Tr(uint32_t number) { return QString::fromStdString(GetString(number)); }
// The string without its "&" accelerator marks (tooltips, titles).
inline QString TrPlain(uint32_t number) { return Tr(number).remove(QLatin1Char('&')); }
// The string with its printf fields ("%s", "%u") filled in order by
// `values`; a value is put in as it is, never read as a format.
inline QString TrFields(uint32_t number, const QStringList& values) {
    const QString text = Tr(number);
    QString filled;
    qsizetype next = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const bool field = text[i] == QLatin1Char('%') && i + 1 < text.size() &&
                           (text[i + 1] == QLatin1Char('s') || text[i + 1] == QLatin1Char('u'));
        if (field && next < values.size()) {
            filled += values[next++];
            ++i;
            continue;
        }
        filled += text[i];
    }
    return filled;
}

// The locale of the loaded language (its two-letter code), for names of
// months and the toolkit's own texts; English when the language names none.
inline QLocale LanguageLocale() {
    const std::string code = GetString(IDS_LANGUAGE_LOCALE);
    if (code.empty() || code == kLanguageError) return QLocale(QLocale::English);
    return QLocale(QString::fromStdString(code));
}

#pragma once
// The five-column record list both DNS pages show (type, name, section, time
// to live, data), kept under the page's settings group. Rows take the height
// of their data: an SOA record's seven lines must not stretch every row.
#include <QString>

#include "app/SettingsKeys.h"
#include "app/StringIds.h"
#include "app/ui/UiText.h"
#include "controls/ExtReportCtrl.h"
#include "dns/DnsRecordFormat.h"

inline void SetUpDnsRecordList(CExtReportCtrl* list, const char* group, Qt::Alignment ttlAlignment) {
    list->setObjectName(QStringLiteral("list"));
    list->setUniformRowHeights(false);
    list->SetColumns({{TrPlain(IDS_COL_TYPE), 190, Qt::AlignLeft},  // room for "MNEMONIC - description"
                      {TrPlain(IDS_COL_NAME), 180, Qt::AlignLeft},
                      {TrPlain(IDS_DNS_COL_SECTION), 80, Qt::AlignLeft},
                      {TrPlain(IDS_COL_TTL), 95, ttlAlignment},
                      {TrPlain(IDS_DNS_COL_DATA), 320, Qt::AlignLeft}});
    list->EnablePersistence(QString::fromLatin1(group), QString::fromLatin1(SettingsNames::kColumnsWidth),
                            QString::fromLatin1(SettingsNames::kColumnsOrder));
}

inline int AppendDnsRecordRow(CExtReportCtrl* list, const DnsRecordTexts& texts) {
    return list->Model()->AppendRow({QString::fromStdString(texts.type), QString::fromStdString(texts.owner),
                                     QString::fromStdString(texts.section), QString::fromStdString(texts.ttl),
                                     QString::fromStdString(texts.data)});
}

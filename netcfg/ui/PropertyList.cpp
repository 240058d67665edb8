/*
 * Builds and fills the numbered lists of the IP Config tabs. MakeNumberedList creates a list whose
 * column widths and order persist under the kIpconfig settings group, FillNumberedList rebuilds
 * the rows with a 1-based number in front of each row's cells, and FillPropertyList turns property
 * rows into (name, value) cells and passes them to FillNumberedList.
 */
#include "netcfg/ui/PropertyList.h"

#include "app/Language.h"
#include "app/SettingsKeys.h"
#include "controls/ExtReportCtrl.h"

CExtReportCtrl* MakeNumberedList(QWidget* parent, const QString& objectName,
                                 const QVector<CReportModel::Column>& columns, const char* widthKey,
                                 const char* orderKey) {
    auto* list = new CExtReportCtrl(parent);
    list->setObjectName(objectName);
    list->SetColumns(columns);
    list->EnablePersistence(QString::fromLatin1(SettingsNames::kIpconfig), QString::fromLatin1(widthKey),
                            QString::fromLatin1(orderKey));
    return list;
}

void FillNumberedList(CExtReportCtrl* list, const std::vector<QStringList>& rows) {
    CReportModel* model = list->Model();
    model->Clear();
    int number = 0;
    for (const QStringList& cells : rows) {
        ++number;
        const int row = model->AppendRow(QStringList{QString::number(number)} + cells);
        // The number is also stored as the sort value, so column 0 sorts numerically (1, 2, 10)
        // and not as text (1, 10, 2).
        model->SetSortValue(row, 0, number);
    }
}

void FillPropertyList(CExtReportCtrl* list, const std::vector<CPropertyRow>& rows) {
    std::vector<QStringList> cells;
    for (const CPropertyRow& row : rows)
        cells.push_back({QString::fromStdString(GetString(row.nameString)),
                         QString::fromStdString(PropertyValueText(row))});
    FillNumberedList(list, cells);
}

#pragma once
// The numbered lists of the IP Config tabs: a list whose first column is the
// row number, with its column layout stored under the "Ipconfig" group, and
// the filling of a (number, property, value) list from property rows.
#include <QString>
#include <QStringList>
#include <QVector>
#include <vector>

#include "controls/ReportModel.h"
#include "netcfg/IpConfigRows.h"

class CExtReportCtrl;
class QWidget;

CExtReportCtrl* MakeNumberedList(QWidget* parent, const QString& objectName,
                                 const QVector<CReportModel::Column>& columns, const char* widthKey,
                                 const char* orderKey);
// Replaces the list's rows with numbered rows of the given cells.
void FillNumberedList(CExtReportCtrl* list, const std::vector<QStringList>& rows);
// Replaces the list's rows with (number, property name, value) rows.
void FillPropertyList(CExtReportCtrl* list, const std::vector<CPropertyRow>& rows);

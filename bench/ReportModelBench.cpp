// Filling, sorting and inserting into a 40,000-row list model (the size of a
// busy server's connection list).
#include <benchmark/benchmark.h>

#include "controls/ReportModel.h"

namespace {
// Forty thousand rows, matching the size named at the top of this file; every benchmark below
// fills this many rows.
constexpr int kRows = 40000;

// Sets eleven columns, titled c0 to c10 and 80 wide, then appends `rows` rows of eleven texts
// each. The address text follows the row number, so row 300 gives 10.0.1.44.
void Fill(CReportModel& model, int rows) {
    QVector<CReportModel::Column> columns;
    for (int i = 0; i < 11; ++i) columns.push_back({QStringLiteral("c%1").arg(i), 80});
    model.SetColumns(columns);
    for (int row = 0; row < rows; ++row) {
        const int at = model.AppendRow({"TCP", QStringLiteral("10.0.%1.%2").arg(row / 256).arg(row % 256),
                                        QString::number(row % 65536), "192.0.2.1", "443", "ESTABLISHED",
                                        "firefox", "Germany", QString::number(1000 + row % 300), "example.org",
                                        "12:00:00"});
        // Column 2 gets a raw sort value that is not in text order. Row 1 gets 7919 and row 9 gets
        // 71271 % 65536 = 5735, so sorting by it really reorders the rows.
        model.SetSortValue(at, 2, QVariant::fromValue(quint32((row * 7919) % 65536)));
    }
}

void BM_Fill(benchmark::State& state) {
    for (auto _ : state) {
        CReportModel model;
        Fill(model, kRows);
        benchmark::DoNotOptimize(model.RowCount());
    }
}
BENCHMARK(BM_Fill)->Unit(benchmark::kMillisecond);

void BM_SortByRawValue(benchmark::State& state) {
    CReportModel model;
    Fill(model, kRows);
    bool ascending = true;
    for (auto _ : state) {
        // Each pass flips the direction, so every sort starts from the order the previous pass
        // left, reversed.
        model.sort(2, ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
        ascending = !ascending;
    }
}
BENCHMARK(BM_SortByRawValue)->Unit(benchmark::kMillisecond);

void BM_InsertAfterRow(benchmark::State& state) {
    CReportModel model;
    Fill(model, kRows);
    for (auto _ : state) {
        // The row is inserted after the middle row and then removed again. This keeps every
        // iteration at kRows rows, so each one measures the same work.
        const int at = model.InsertRowAfter(kRows / 2, {"UDP", "10.1.1.1", "53"});
        model.RemoveRow(at);
    }
}
BENCHMARK(BM_InsertAfterRow)->Unit(benchmark::kMicrosecond);
}  // namespace

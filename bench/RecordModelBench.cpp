// A list model and its sorting, filtering proxy at the row counts of a busy
// machine (40,000 connections): the first fill, a sort by raw values, and one
// row coming and one going somewhere in the middle, unsorted and sorted.
#include <benchmark/benchmark.h>

#include "controls/RecordModel.h"
#include "controls/RecordProxy.h"

namespace {
constexpr int kRows = 40000;

CRecordRow Row(int serial) {
    CRecordRow row;
    row.texts = {"TCP", QStringLiteral("10.0.%1.%2").arg(serial / 256 % 256).arg(serial % 256), QString::number(serial % 65536),
                 "192.0.2.1", "443", "ESTABLISHED", "firefox", "Germany", QString::number(1000 + serial % 300),
                 "example.org", "12:00:00"};
    row.raw.resize(row.texts.size());
    row.raw[2] = quint32((serial * 7919) % 65536);
    return row;
}

void Fill(CRecordModel& model) {
    QVector<CListColumn> columns;
    for (int i = 0; i < 11; ++i) columns.push_back({QStringLiteral("c%1").arg(i), 80});
    model.SetColumns(columns);
    std::vector<std::pair<CRecordModel::Key, CRecordRow>> rows;
    for (int serial = 0; serial < kRows; ++serial) rows.emplace_back(serial, Row(serial));
    model.Append(std::move(rows));
}

void BM_Fill(benchmark::State& state) {
    for (auto _ : state) {
        CRecordModel model;
        CRecordProxy proxy(&model);
        Fill(model);
        benchmark::DoNotOptimize(proxy.rowCount());
    }
}
BENCHMARK(BM_Fill)->Unit(benchmark::kMillisecond);

void BM_SortByRawValue(benchmark::State& state) {
    CRecordModel model;
    CRecordProxy proxy(&model);
    Fill(model);
    bool ascending = true;
    for (auto _ : state) {
        proxy.sort(2, ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
        ascending = !ascending;
    }
}
BENCHMARK(BM_SortByRawValue)->Unit(benchmark::kMillisecond);

// Arg 1: the proxy sorted by a raw column; 0: the model's order.
void BM_InsertAndRemoveInTheMiddle(benchmark::State& state) {
    CRecordModel model;
    CRecordProxy proxy(&model);
    Fill(model);
    if (state.range(0)) proxy.sort(2, Qt::AscendingOrder);
    CRecordModel::Key next = kRows;
    for (auto _ : state) {
        model.Insert(next, CRecordModel::Key(kRows / 2), Row(int(next)));
        model.Remove(next++);
    }
}
BENCHMARK(BM_InsertAndRemoveInTheMiddle)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
}  // namespace

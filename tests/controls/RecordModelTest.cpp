// The record model and its proxy: order after a given record, sorting by raw
// values with ties in the model's order, filtering, rows that move when their
// sort value changes, and a long random run checked against a plain sort,
// with Qt's model tester watching every signal.
#include <QAbstractItemModelTester>
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QTest>
#include <algorithm>
#include <map>
#include <random>

#include "controls/ExtReportCtrl.h"
#include "controls/RecordModel.h"
#include "controls/RecordProxy.h"

namespace {
// Column 0 a name (text only), 1 a number (raw value), 2 a group (raw value or none).
CRecordRow Row(const QString& name, int number, std::optional<int> group = std::nullopt) {
    CRecordRow row;
    row.texts = {name, QString::number(number), group ? QString::number(*group) : QString("-")};
    row.raw = {QVariant(), number, group ? QVariant(*group) : QVariant()};
    return row;
}

QStringList Names(const QAbstractItemModel& model) {
    QStringList names;
    for (int row = 0; row < model.rowCount(); ++row) names << model.index(row, 0).data().toString();
    return names;
}
}  // namespace

class RecordModelTest : public QObject {
    Q_OBJECT

    CRecordModel m_model;
    std::unique_ptr<CRecordProxy> m_proxy;
    std::unique_ptr<QAbstractItemModelTester> m_modelTester;
    std::unique_ptr<QAbstractItemModelTester> m_proxyTester;

private slots:
    void init() {
        m_model.SetColumns({{"Name"}, {"Number"}, {"Group"}});
        m_model.Clear();
        m_proxy = std::make_unique<CRecordProxy>(&m_model);
        m_modelTester = std::make_unique<QAbstractItemModelTester>(&m_model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        m_proxyTester = std::make_unique<QAbstractItemModelTester>(m_proxy.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    }
    void cleanup() {
        m_proxyTester.reset();
        m_modelTester.reset();
        m_proxy.reset();
    }

    void rowsGoAfterTheirPredecessorAndKeepOneRowPerKey() {
        m_model.Insert(1, std::nullopt, Row("a", 1));
        m_model.Insert(2, 1, Row("c", 3));
        m_model.InsertRun(1, {{3, Row("b", 2)}, {4, Row("b2", 2)}, {3, Row("b", 5)}});  // key 3 twice: one row, later content
        m_model.Insert(5, 99, Row("top", 0));  // unknown predecessor: at the top
        QCOMPARE(Names(*m_proxy), QStringList({"top", "a", "b", "b2", "c"}));
        QCOMPARE(m_model.Text(m_model.RowOf(3), 1), QStringLiteral("5"));
        m_model.Insert(1, 2, Row("A", 1));  // a key with a row is replaced where it is
        QCOMPARE(Names(*m_proxy), QStringList({"top", "A", "b", "b2", "c"}));
        m_model.Remove(3);
        m_model.Remove(3);
        QCOMPARE(Names(m_model), QStringList({"top", "A", "b2", "c"}));
        QCOMPARE(m_model.RowOf(3), -1);
        QCOMPARE(m_proxy->RowOf(4), 2);
    }

    // Raw values where both rows have one, rows with one first, text without
    // regard to case for the rest; ties keep the model's order both ways.
    void sortsByRawValuesWithTiesInModelOrder() {
        m_model.Append({{1, Row("b", 10, 2)}, {2, Row("C", 9, std::nullopt)}, {3, Row("a", 10, 1)},
                        {4, Row("d", 2, std::nullopt)}, {5, Row("e", 10, 2)}});
        m_proxy->sort(1, Qt::AscendingOrder);
        QCOMPARE(Names(*m_proxy), QStringList({"d", "C", "b", "a", "e"}));  // 2 < 9 < 10, not "10" < "2"
        m_proxy->sort(1, Qt::DescendingOrder);
        QCOMPARE(Names(*m_proxy), QStringList({"b", "a", "e", "C", "d"}));
        m_proxy->sort(2, Qt::AscendingOrder);
        QCOMPARE(Names(*m_proxy), QStringList({"a", "b", "e", "C", "d"}));
        m_proxy->sort(0, Qt::AscendingOrder);
        QCOMPARE(Names(*m_proxy), QStringList({"a", "b", "C", "d", "e"}));
        m_proxy->sort(-1, Qt::AscendingOrder);
        QCOMPARE(Names(*m_proxy), QStringList({"b", "C", "a", "d", "e"}));
    }

    // A row whose sort value changes moves to its place and stays selected
    // and current; a change of another column moves nothing.
    void changedRowMovesKeepingItsSelection() {
        CExtReportCtrl list;
        list.SetRecordModel(&m_model);
        m_model.Append({{1, Row("a", 1)}, {2, Row("b", 2)}, {3, Row("c", 3)}, {4, Row("d", 4)}});
        list.sortByColumn(1, Qt::AscendingOrder);
        list.SelectKeys({2}, 2);
        m_model.Update(2, Row("b", 9));
        QCOMPARE(Names(*list.model()), QStringList({"a", "c", "d", "b"}));
        QCOMPARE(list.SelectedKey(), std::optional<CRecordModel::Key>(2));
        QCOMPARE(list.SelectedRows(), QVector<int>({3}));
        m_model.Update(2, Row("b", 0));
        QCOMPARE(Names(*list.model()), QStringList({"b", "a", "c", "d"}));
        QCOMPARE(list.SelectionMark(), 0);
        m_model.SetCell(3, 0, "z", QVariant());
        QCOMPARE(Names(*list.model()), QStringList({"b", "a", "z", "d"}));
        // Gone from the list: no selection mark left on a neighbour.
        m_model.Remove(2);
        QCOMPARE(list.SelectedKey(), std::nullopt);
    }

    void filterHidesAndShowsRowsAsTheyChange() {
        CExtReportCtrl list;
        list.SetRecordModel(&m_model);
        m_model.Append({{1, Row("a", 1)}, {2, Row("b", 22)}, {3, Row("c", 3)}, {4, Row("d", 24)}});
        list.SelectKeys({2, 3}, 3);
        list.SetRowFilter([](const CRecordModel& model, int row) { return model.Text(row, 1).startsWith('2'); });
        QCOMPARE(Names(*list.model()), QStringList({"b", "d"}));
        QCOMPARE(list.SelectedKeys(), std::vector<CRecordModel::Key>({2}));  // what stays in view stays selected
        m_model.Update(1, Row("a", 20));
        m_model.Update(4, Row("d", 4));
        QCOMPARE(Names(*list.model()), QStringList({"a", "b"}));
        m_model.Insert(5, 2, Row("e", 25));
        m_model.Insert(6, 2, Row("f", 6));
        QCOMPARE(Names(*list.model()), QStringList({"a", "b", "e"}));
        list.SetRowFilter({});
        QCOMPARE(Names(*list.model()), QStringList({"a", "b", "f", "e", "c", "d"}));
    }

    // Many random inserts, removals and changes with a sort and a filter on:
    // the list always equals the model's accepted rows sorted stably.
    void randomChangesMatchAPlainSort() {
        std::mt19937 random(11);
        auto accepts = [](const CRecordModel& model, int row) { return model.RawValue(row, 1).toInt() % 5 != 0; };
        m_proxy->SetFilter(accepts);
        CRecordModel::Key next = 1;
        for (int round = 0; round < 6; ++round) {
            m_proxy->sort(round % 3 == 2 ? -1 : round % 3, round % 2 ? Qt::DescendingOrder : Qt::AscendingOrder);
            for (int step = 0; step < 300; ++step) {
                const int count = m_model.RowCount();
                const int action = count < 20 ? 0 : int(random() % 4);
                const CRecordModel::Key some = count ? m_model.KeyAt(int(random() % count)) : 0;
                const int number = int(random() % 40);
                const QString name = QString(QChar('a' + int(random() % 26)));
                if (action == 0)
                    m_model.Insert(next++, some, Row(name, number, number % 3 ? std::optional<int>(number % 7) : std::nullopt));
                else if (action == 1)
                    m_model.Remove(some);
                else if (action == 2)
                    m_model.Update(some, Row(name, number));
                else
                    m_model.InsertRun(some, {{next++, Row(name, number)}, {next++, Row(name, number + 1)}});
            }
            std::vector<int> expected;
            for (int row = 0; row < m_model.RowCount(); ++row)
                if (accepts(m_model, row)) expected.push_back(row);
            const int column = m_proxy->SortColumn();
            if (column >= 0) {
                std::stable_sort(expected.begin(), expected.end(), [&](int a, int b) {
                    const QVariant left = m_model.RawValue(a, column), right = m_model.RawValue(b, column);
                    int order;
                    if (left.isValid() && right.isValid())
                        order = left.toInt() - right.toInt();
                    else if (left.isValid() != right.isValid())
                        order = left.isValid() ? -1 : 1;
                    else
                        order = m_model.Text(a, column).compare(m_model.Text(b, column), Qt::CaseInsensitive);
                    return m_proxy->SortOrder() == Qt::AscendingOrder ? order < 0 : order > 0;
                });
            }
            QCOMPARE(m_proxy->rowCount(), int(expected.size()));
            for (int row = 0; row < int(expected.size()); ++row) {
                QCOMPARE(m_proxy->KeyAt(row), m_model.KeyAt(expected[row]));
                QCOMPARE(m_proxy->mapToSource(m_proxy->index(row, 1)).row(), expected[row]);
            }
        }
    }

    // The list draws the grid by shown row under a row's own colour, and
    // copies and reports only the columns it shows.
    void listShowsGridAndCopiesShownColumns() {
        CExtReportCtrl list;
        list.SetRecordModel(&m_model);
        list.SetGridColors(true, QColor(1, 1, 1), QColor(2, 2, 2));
        CRecordRow own = Row("b", 1);
        own.style.back = QColor(9, 9, 9);
        m_model.Append({{1, Row("a", 2)}, {2, own}, {3, Row("c", 3)}});
        list.Proxy()->SetFilter([](const CRecordModel& model, int row) { return model.Text(row, 0) != "a"; });
        QCOMPARE(list.RowBackground(0), QColor(9, 9, 9));
        QCOMPARE(list.RowBackground(1), QColor(2, 2, 2));  // the second shown row, whatever its model row
        list.setColumnHidden(1, true);
        list.selectAll();
        QCOMPARE(list.SelectedRowsText(), QStringLiteral("b, -\r\nc, -"));
        QCOMPARE(list.ColumnTitle(2), QStringLiteral("Group"));
        QCOMPARE(list.RowTexts(1), QStringList({"c", "3", "-"}));
    }
};

QTEST_MAIN(RecordModelTest)
#include "RecordModelTest.moc"

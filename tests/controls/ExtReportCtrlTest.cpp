// The list control: copy formats, Ctrl+C, sorting by raw values, insertion,
// grid and row colours, column persistence through the settings file.
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>
#include <algorithm>
#include <functional>

#include "app/XmlSettings.h"
#include "controls/ExtReportCtrl.h"
#include "controls/QuillToolBar.h"
#include "controls/ReportModel.h"
#include "support/TempDir.h"

class ExtReportCtrlTest : public QObject {
    Q_OBJECT

    static void Fill(CExtReportCtrl& list, const QList<QStringList>& rows) {
        // Three columns for every list built by Fill. Rows with fewer texts than columns are
        // accepted, as insertsAfterAGivenRow and gridAndRowColours use.
        list.SetColumns({{"Protocol", 40}, {"Address", 90}, {"Port", 40}});
        for (const QStringList& row : rows) list.Model()->AppendRow(row);
    }

private slots:
    // Cells hold outside text: what looks like markup is shown as written,
    // in the cell and in its tool tip.
    void markupInACellIsShownAsText() {
        CExtReportCtrl list;
        Fill(list, {{"<b>bold<b>", "<font color=red size=7>RED", "80"}});
        CReportModel* model = list.Model();
        QCOMPARE(model->data(model->index(0, 0), Qt::DisplayRole).toString(), QStringLiteral("<b>bold<b>"));
        QTextDocument tip;
        // The tool tip is rich text, so it is parsed as HTML. Getting the cell's raw text back as
        // plain text shows the markup was escaped. The plain "80" tip is returned unchanged.
        tip.setHtml(model->data(model->index(0, 1), Qt::ToolTipRole).toString());
        QCOMPARE(tip.toPlainText(), QStringLiteral("<font color=red size=7>RED"));
        QCOMPARE(model->data(model->index(0, 2), Qt::ToolTipRole).toString(), QStringLiteral("80"));
    }

    void copiesOneColumnOrAllFields() {
        CExtReportCtrl list;
        Fill(list, {{"TCP", "10.0.0.1", "80"}, {"UDP", "10.0.0.2", "53"}});
        QCOMPARE(list.CellText(0, -1), QStringLiteral("TCP, 10.0.0.1, 80"));
        // Both -1 and a column past the end (3 of 0..2) give every field, joined by ", ".
        QCOMPARE(list.CellText(0, 3), QStringLiteral("TCP, 10.0.0.1, 80"));  // past the last column
        QCOMPARE(list.CellText(1, 1), QStringLiteral("10.0.0.2"));
        // All fields follow the column index order, not the display order.
        list.ApplyColumnOrder({2, 0, 1});
        QCOMPARE(list.CellText(0, -1), QStringLiteral("TCP, 10.0.0.1, 80"));
        // A hidden column adds no empty field, to one row or to the selected ones.
        list.setColumnHidden(1, true);
        QCOMPARE(list.CellText(0, -1), QStringLiteral("TCP, 80"));
        list.selectAll();
        // The two rows are joined by CRLF, and each drops the hidden Address field.
        QCOMPARE(list.SelectedRowsText(), QStringLiteral("TCP, 80\r\nUDP, 53"));
    }

    // The mark is a row the user sees selected: not a current row that was
    // deselected, and not the neighbour Qt moves the current index to when
    // the current row goes.
    void selectionMarkIsOnlyASelectedRow() {
        CExtReportCtrl list;
        Fill(list, {{"a", "1", "x"}, {"b", "2", "y"}, {"c", "3", "z"}});
        list.SetSelectionMark(1);
        QCOMPARE(list.SelectionMark(), 1);
        // Deselecting the marked row alone is enough for SelectionMark to return -1.
        list.selectionModel()->select(list.Model()->index(1, 0), QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
        QCOMPARE(list.SelectionMark(), -1);

        list.SetSelectionMark(1);
        list.selectionModel()->select(list.Model()->index(2, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        // Row 1 is the mark and row 2 is also selected. Removing row 1 must leave no mark, no
        // current index and no selected rows at all.
        list.Model()->RemoveRow(1);
        QCOMPARE(list.SelectionMark(), -1);
        QVERIFY(!list.currentIndex().isValid());
        QVERIFY(list.SelectedRows().isEmpty());
        // Another row going leaves the mark where it is.
        list.SetSelectionMark(1);
        // The rows are now "a" and "c" with the mark on "c" at 1. Removing "a" shifts the mark to
        // 0, still on "c".
        list.Model()->RemoveRow(0);
        QCOMPARE(list.SelectionMark(), 0);
        QCOMPARE(list.Model()->Text(0, 0), QStringLiteral("c"));
    }

    // Rows inserted later go to their place in the last sort, equal ones in
    // arrival order; a changed cell of the sort column re-sorts on request.
    void insertedRowsKeepTheLastSort() {
        CExtReportCtrl list;
        Fill(list, {{"a", "", "3"}, {"b", "", "1"}});
        CReportModel* model = list.Model();
        auto column = [model](int index) {
            QStringList texts;
            for (int row = 0; row < model->RowCount(); ++row) texts << model->Text(row, index);
            return texts;
        };
        // Before any sort, -1 means "after row -1", so "c" goes to the top.
        model->InsertRowInOrder(-1, {"c", "", "2"});  // unsorted: after the given row
        QCOMPARE(column(0), QStringList({"c", "a", "b"}));
        list.sortByColumn(2, Qt::DescendingOrder);
        QCOMPARE(column(2), QStringList({"3", "2", "1"}));
        // In descending order by column 2: "d" (2) goes after the equal "c" because it arrived
        // later, and "e" (9) goes to the top.
        model->InsertRowInOrder(-1, {"d", "", "2"});
        model->InsertRowInOrder(-1, {"e", "", "9"});
        QCOMPARE(column(0), QStringList({"e", "a", "c", "d", "b"}));
        // Row 4 is "b". Its key becomes 5, and only KeepSorted moves it, to second place after "e"
        // (9).
        model->SetText(4, 2, "5");
        model->KeepSorted();
        QCOMPARE(column(0), QStringList({"e", "b", "a", "c", "d"}));
    }

    void ctrlCCopiesSelectedRowsWithCrLf() {
        CExtReportCtrl list;
        Fill(list, {{"a", "1", "x"}, {"b", "2", "y"}, {"c", "3", "z"}, {"d", "4", "w"}});
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        // Selected out of order: copied in list order.
        list.selectionModel()->select(list.Model()->index(3, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        list.selectionModel()->select(list.Model()->index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        list.selectionModel()->select(list.Model()->index(1, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        QApplication::clipboard()->setText("old");
        QTest::keyPress(&list, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("old"));  // not on the press
        QTest::keyRelease(&list, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("a, 1, x\r\nb, 2, y\r\nd, 4, w"));

        // With nothing selected, the release still writes to the clipboard, leaving it empty.
        list.clearSelection();
        QTest::keyRelease(&list, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text(), QString());
    }

    void copyToClipboardIgnoresEmptyText() {
        QApplication::clipboard()->setText("kept");
        // An empty string leaves the clipboard as it was, which is unlike the empty-selection case
        // above.
        CopyTextToClipboard(QString());
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("kept"));
    }

    void sortsByRawValueNotText() {
        CExtReportCtrl list;
        Fill(list, {{"TCP", "10.0.0.9", "9"}, {"TCP", "10.0.0.10", "10"}, {"TCP", "10.0.0.100", "100"}});
        CReportModel* model = list.Model();
        const quint64 keys[] = {9, 10, 100};
        for (int row = 0; row < 3; ++row) {
            // Numeric sort keys make the order 9 < 10 < 100. RowData carries the same number so
            // the marked row can be identified after sorting.
            model->SetSortValue(row, 2, QVariant::fromValue(keys[row]));
            model->SetRowData(row, int(keys[row]));
        }
        list.SetSelectionMark(0);  // the row of port 9
        list.sortByColumn(2, Qt::DescendingOrder);
        QCOMPARE(model->Text(0, 2), QStringLiteral("100"));
        QCOMPARE(model->Text(2, 2), QStringLiteral("9"));
        QCOMPARE(model->RowData(list.SelectionMark()).toInt(), 9);  // the mark moved with its row
        list.sortByColumn(2, Qt::AscendingOrder);
        QCOMPARE(model->Text(0, 2), QStringLiteral("9"));
        // The address column has no raw value: by text, "10.0.0.10" < "10.0.0.100" < "10.0.0.9".
        list.sortByColumn(1, Qt::AscendingOrder);
        QCOMPARE(model->Text(0, 1), QStringLiteral("10.0.0.10"));
        QCOMPARE(model->Text(2, 1), QStringLiteral("10.0.0.9"));
    }

    void insertsAfterAGivenRow() {
        CExtReportCtrl list;
        Fill(list, {{"a"}, {"c"}});
        QSignalSpy resets(list.Model(), &QAbstractItemModel::modelReset);
        // InsertRowAfter returns the new row's index. -1 puts the row at 0, and 99 on a four-row
        // list appends it at 4.
        QCOMPARE(list.Model()->InsertRowAfter(0, {"b"}), 1);
        QCOMPARE(list.Model()->InsertRowAfter(-1, {"top"}), 0);
        QCOMPARE(list.Model()->InsertRowAfter(99, {"end"}), 4);
        QStringList column;
        for (int row = 0; row < list.Model()->RowCount(); ++row) column << list.Model()->Text(row, 0);
        QCOMPARE(column, QStringList({"top", "a", "b", "c", "end"}));
        // Inserts must show up as row insertions, with no model reset.
        QCOMPARE(resets.count(), 0);
    }

    void keyedRowsFollowInsertsRemovalsAndSorting() {
        // Random inserts and removals across many storage blocks, checked
        // against a plain vector: texts, positions and the row of every key.
        CReportModel model;
        model.SetColumns({{"n", 40}});
        std::vector<int> reference;
        int removed = 0;
        uint32_t seed = 12345;
        // Fixed seed, so every run sees the same sequence. The shift drops the low bits before
        // taking the remainder.
        auto next = [&seed](uint32_t range) {
            seed = seed * 1103515245 + 12345;
            return int((seed >> 8) % range);
        };
        for (int value = 1; value <= 3000; ++value) {
            // after is in -1..size-1, so the new row can land anywhere from 0 to size.
            const int after = next(uint32_t(reference.size()) + 1) - 1;
            QCOMPARE(model.InsertRowAfter(after, {QString::number(value)}, {value}), after + 1);
            model.SetRowKey(after + 1, quintptr(value));
            reference.insert(reference.begin() + (after + 1), value);
            // Every third value removes a random row: 3000 inserts and 1000 removals leave 2000
            // rows.
            if (value % 3 == 0) {
                const int row = next(uint32_t(reference.size()));
                removed = reference[row];
                model.RemoveRow(row);
                reference.erase(reference.begin() + row);
            }
        }
        auto check = [&] {
            QCOMPARE(model.RowCount(), int(reference.size()));
            for (int row = 0; row < int(reference.size()); ++row) {
                QCOMPARE(model.Text(row, 0).toInt(), reference[row]);
                QCOMPARE(model.RowKey(row), quintptr(reference[row]));
                QCOMPARE(model.FindRow(quintptr(reference[row])), row);
            }
        };
        check();
        QCOMPARE(model.FindRow(quintptr(removed)), -1);  // the key went with its row
        // Sorting moves rows across blocks; check() then confirms each key still finds its row.
        model.sort(0, Qt::DescendingOrder);
        std::sort(reference.begin(), reference.end(), std::greater<int>());
        check();
        model.SetRowContent(0, {"changed"});
        QCOMPARE(model.Text(0, 0), QStringLiteral("changed"));
        // Clear also forgets every key: FindRow returns -1 for a key that was present.
        model.Clear();
        QCOMPARE(model.FindRow(quintptr(reference[0])), -1);
    }

    void largeListStaysOneModel() {
        CExtReportCtrl list;
        list.SetColumns({{"#", 40}, {"Text", 100}});
        for (int row = 0; row < 40000; ++row) list.Model()->AppendRow({QString::number(row), "x"});
        list.resize(600, 400);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        QCOMPARE(list.Model()->RowCount(), 40000);
        // Inserting after row 19999 gives index 20000 and pushes the old row 20000 down to 20001.
        QCOMPARE(list.Model()->InsertRowAfter(19999, {"new", "y"}), 20000);
        QCOMPARE(list.Model()->Text(20001, 0), QStringLiteral("20000"));
    }

    void gridAndRowColours() {
        CExtReportCtrl list;
        Fill(list, {{"0"}, {"1"}, {"2"}});
        CReportModel* model = list.Model();
        const QColor one(240, 235, 235), two(255, 255, 255), own(1, 2, 3);
        // With the grid on, rows alternate between the two colours by parity (0 gets one, 1 gets
        // two). A row's own colour wins over both.
        list.SetGridColors(true, one, two);
        model->SetRowBackColor(2, own);
        QCOMPARE(model->RowBackground(0), one);
        QCOMPARE(model->RowBackground(1), two);
        QCOMPARE(model->RowBackground(2), own);
        QCOMPARE(model->data(model->index(1, 0), Qt::BackgroundRole).value<QColor>(), two);

        // Turning the grid off removes the alternating background but keeps the row's own colour.
        list.SetGridColors(false, one, two);
        QVERIFY(!model->RowBackground(0).isValid());
        QVERIFY(!model->data(model->index(0, 0), Qt::BackgroundRole).isValid());
        QCOMPARE(model->RowBackground(2), own);  // its own colour stays

        model->SetRowTextColor(1, QColor(Qt::red));
        model->SetRowBold(1, true);
        QCOMPARE(model->data(model->index(1, 2), Qt::ForegroundRole).value<QColor>(), QColor(Qt::red));
        QVERIFY(model->data(model->index(1, 0), Qt::FontRole).value<QFont>().bold());
        // std::nullopt clears the row's text colour, so ForegroundRole returns an invalid QVariant
        // again.
        model->SetRowTextColor(1, std::nullopt);
        QVERIFY(!model->data(model->index(1, 0), Qt::ForegroundRole).isValid());
    }

    void columnLayoutRoundTrip() {
        testsupport::TempDir dir;
        // Stored widths "0,120,": a zero for the first column and nothing for the third. Stored
        // order: 2,0,1.
        dir.Write("Larkspur.xml",
                  "<?xml version=\"1.0\" standalone=\"no\"?><Larkspur><Ping>"
                  "<ColumnsWidth>0,120,</ColumnsWidth><ColumnsOrder>2,0,1,</ColumnsOrder>"
                  "</Ping></Larkspur>");
        CXmlSettings& settings = CXmlSettings::GetInstance();
        QVERIFY(settings.Open(dir.File("Larkspur.xml")));
        {
            CExtReportCtrl list;
            list.SetColumns({{"#", 45}, {"Address", 95}, {"Host", 150}});
            list.EnablePersistence("Ping", "Columns width", "Columns order");
            QCOMPARE(list.columnWidth(0), 45);   // zero field: default kept
            QCOMPARE(list.columnWidth(1), 120);
            QCOMPARE(list.columnWidth(2), 150);  // missing field: default kept
            QCOMPARE(list.ColumnOrder(), QVector<int>({2, 0, 1}));
            QCOMPARE(list.header()->logicalIndex(0), 2);
            list.setColumnWidth(2, 77);
            // The visual order 2,0,1 with logical 2 moved from the front to the end becomes 0,1,2.
            list.header()->moveSection(0, 2);  // now 0, 1, 2
        }
        // Once the block's list is gone, the settings hold every column's current width and the
        // new order.
        QCOMPARE(settings.ReadString("Ping", "Columns width", ""), std::string("45,120,77,"));
        QCOMPARE(settings.ReadString("Ping", "Columns order", ""), std::string("0,1,2,"));

        // A damaged order never hides a column.
        settings.WriteString("Ping", "Columns order", "1,1,");
        CExtReportCtrl again;
        again.SetColumns({{"#", 45}, {"Address", 95}, {"Host", 150}});
        again.EnablePersistence("Ping", "Columns width", "Columns order");
        QCOMPARE(again.ColumnOrder(), QVector<int>({0, 1, 2}));
        QCOMPARE(again.columnWidth(2), 77);
    }

    // Shift+F10 and the Menu key ask for the context menu at the current row;
    // F10 alone and Ctrl+Shift+F10 do not.
    void keyboardOpensTheContextMenuAtTheCurrentRow() {
        CExtReportCtrl list;
        Fill(list, {{"TCP", "10.0.0.1", "22"}, {"UDP", "10.0.0.2", "53"}});
        list.resize(300, 200);
        QSignalSpy asked(&list, &QWidget::customContextMenuRequested);
        list.setCurrentIndex(list.Model()->index(1, 0));
        // Of the four key presses, only Shift+F10 and Menu should each emit one request.
        QTest::keyClick(&list, Qt::Key_F10, Qt::ShiftModifier);
        QTest::keyClick(&list, Qt::Key_Menu);
        QTest::keyClick(&list, Qt::Key_F10);
        QTest::keyClick(&list, Qt::Key_F10, Qt::ShiftModifier | Qt::ControlModifier);
        QCOMPARE(asked.size(), 2);
        for (const QList<QVariant>& call : asked)
            QVERIFY(list.visualRect(list.Model()->index(1, 0)).contains(call.at(0).toPoint()));
    }

    void toolBarShowsExactlyTheGivenCommands() {
        CQuillToolBar bar("t");
        for (int command : {1, 2, 3}) bar.RegisterCommand(command, new QAction(QString::number(command), &bar));
        // A separator counts as an action, so the bar holds three. A later SetCommands replaces
        // the set rather than adding to it.
        bar.SetCommands({1, CQuillToolBar::kSeparator, 3});
        QCOMPARE(bar.actions().size(), 3);
        QVERIFY(bar.actions()[1]->isSeparator());
        QCOMPARE(bar.actions()[2], bar.Action(3));
        bar.SetCommands({2});
        QCOMPARE(bar.actions().size(), 1);
        QCOMPARE(bar.actions()[0], bar.Action(2));
    }
};

QTEST_MAIN(ExtReportCtrlTest)
#include "ExtReportCtrlTest.moc"

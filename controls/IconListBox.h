#pragma once
// The tool list on the left of the main window: one item per tool with a
// large icon above or beside its title, each item remembering its page index.
#include <QListWidget>

class CIconListBox : public QListWidget {
    Q_OBJECT
public:
    explicit CIconListBox(QWidget* parent = nullptr);

    // Adds an item; returns its row.
    int AddItem(const QIcon& icon, const QString& title, int pageIndex);
    int PageIndex(int row) const;
    // The row of a page index, or -1.
    int RowOfPage(int pageIndex) const;
    QSize sizeHint() const override;

private:
    void ApplyColors();

protected:
    void changeEvent(QEvent* event) override;
    // Gaining the focus never picks an item by itself: with no tool selected,
    // none stays selected until the user picks one.
    void focusInEvent(QFocusEvent* event) override;
};

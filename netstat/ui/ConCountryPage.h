#pragma once
// "Select Country": the countries of the country database in code order,
// found by typing the beginning of a name.
#include <QDialog>
#include <map>
#include <string>

class CExtReportCtrl;
class QLineEdit;

class CConCountryPage : public QDialog {
    Q_OBJECT
public:
    // Code -> name, in ascending code order.
    using CountryTable = std::map<std::string, std::string>;

    // `country` is the rules page's country text: it starts the search box,
    // and the row of that name is selected.
    CConCountryPage(const CountryTable& countries, const QString& country, QWidget* parent = nullptr);

    // The chosen country (valid after OK).
    QString CountryName() const { return m_name; }
    QString CountryCode() const { return m_code; }

    QLineEdit* SearchBox() const { return m_search; }
    CExtReportCtrl* List() const { return m_list; }

    void accept() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Types one character into the search box (letters and blanks only):
    // replaces the selected text, completes to the first name that begins
    // with the text and selects the completed part.
    void TypeCharacter(QChar character);
    int FindPrefix(const QString& text) const;
    void SelectRow(int row);
    void TakeRow(int row);

    CExtReportCtrl* m_list = nullptr;
    QLineEdit* m_search = nullptr;
    QString m_name;
    QString m_code;
};

// The country database's code table (empty when no country data is loaded).
CConCountryPage::CountryTable LoadedCountryTable();

/*
 * A dialog that picks one country from a code-to-name table. The list shows the name and code, and
 * the search box above it completes a typed name with the first country that starts with it.
 * Typing, a selection change and a double click all go through TakeRow, which copies the row's
 * name and code into m_name and m_code and writes the name into the search box. accept clears both
 * when the box was emptied, so the caller then reads an empty choice.
 */
#include "netstat/ui/ConCountryPage.h"

#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "app/StringIds.h"
#include "app/ui/UiText.h"
#include "monitor/ui/DialogButtons.h"
#include "controls/ExtReportCtrl.h"

#include "names/CountryDatabase.h"

CConCountryPage::CountryTable LoadedCountryTable() { return CCountryDatabase::GetInstance().GetCodeTable(); }

namespace {
constexpr int kNameColumn = 0;
constexpr int kCodeColumn = 1;
}  // namespace

CConCountryPage::CConCountryPage(const CountryTable& countries, const QString& country, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("ConCountryPage"));
    setWindowTitle(Tr(IDS_COUNTRY_SELECT_TITLE));

    auto* label = new QLabel(Tr(IDS_COUNTRY_SEARCH), this);
    m_search = new QLineEdit(country, this);
    m_search->setObjectName(QStringLiteral("search"));
    m_search->installEventFilter(this);
    label->setBuddy(m_search);

    m_list = new CExtReportCtrl(this);
    m_list->setObjectName(QStringLiteral("countries"));
    // Sorting stays off so the rows keep the table's order, which FindPrefix walks to find the
    // first match.
    m_list->setSortingEnabled(false);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->SetColumns({{Tr(IDS_COL_COUNTRY), 225}, {Tr(IDS_COL_COUNTRY_CODE), 50}});
    for (const auto& [code, name] : countries)
        m_list->Model()->AppendRow({QString::fromStdString(name), QString::fromStdString(code)});
    connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { TakeRow(m_list->SelectionMark()); });
    connect(m_list, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        TakeRow(index.row());
        QDialog::accept();
    });

    QDialogButtonBox* buttons = MakeOkCancelButtons(this);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(m_search);
    layout->addWidget(m_list, 1);
    layout->addWidget(buttons);
    resize(340, 420);

    // m_name starts as the given text even when no row has that name; m_code is set only when a
    // row is taken.
    m_name = country;
    // The selectionChanged connection is already made, so selecting the matching row here also
    // fills m_code through TakeRow.
    for (int row = 0; row < m_list->Model()->RowCount(); ++row) {
        if (m_list->Model()->Text(row, kNameColumn) == country) {
            SelectRow(row);
            break;
        }
    }
    m_search->setFocus();
}

void CConCountryPage::SelectRow(int row) {
    m_list->SetSelectionMark(row);
    m_list->selectionModel()->select(m_list->model()->index(row, 0),
                                     QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    m_list->scrollTo(m_list->model()->index(row, 0));
}

void CConCountryPage::TakeRow(int row) {
    // Row numbers out of range, such as -1, are ignored.
    if (row < 0 || row >= m_list->Model()->RowCount()) return;
    m_name = m_list->Model()->Text(row, kNameColumn);
    m_code = m_list->Model()->Text(row, kCodeColumn);
    m_search->setText(m_name);
}

int CConCountryPage::FindPrefix(const QString& text) const {
    for (int row = 0; row < m_list->Model()->RowCount(); ++row)
        if (m_list->Model()->Text(row, kNameColumn).startsWith(text, Qt::CaseInsensitive)) return row;
    return -1;
}

// For example, after "Ge" was completed to "Germany" with "rmany" selected, typing "r" deletes the
// selection, searches "Ger", takes Germany's row, and leaves "many" selected so the next key
// replaces it.
void CConCountryPage::TypeCharacter(QChar character) {
    // Only letters and spaces extend the search; eventFilter still swallows every other printable
    // key, so those keys do nothing.
    if (!character.isLetter() && character != QLatin1Char(' ')) return;
    m_search->del();  // the selected (completed) text, when there is one
    const QString typed = m_search->text() + character;
    m_search->setText(typed);
    const int row = FindPrefix(typed);
    // When nothing matches, the typed text stays without completion, and the list selection and
    // m_name keep the last matched row.
    if (row < 0) return;
    SelectRow(row);  // takes the row's name and code
    const QString name = m_list->Model()->Text(row, kNameColumn);
    m_search->setText(name);
    m_search->setSelection(int(typed.size()), int(name.size() - typed.size()));
}

bool CConCountryPage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_search && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const QString text = key->text();
        // Editing and navigation keys keep their usual meaning; a backspace
        // only removes text and does not search.
        if (text.size() == 1 && text.at(0).isPrint()) {
            TypeCharacter(text.at(0));
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void CConCountryPage::accept() {
    // An emptied search box takes the country condition's text away.
    if (m_search->text().isEmpty()) {
        m_name.clear();
        m_code.clear();
    }
    QDialog::accept();
}

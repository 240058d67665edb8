/*
 * Builds a tool page from a title bar and one report list, with an optional host row between them.
 * The constructor takes the page's icon, title and names from kTools[tool]. It translates the
 * column titles and has the list keep its column widths and order under the given settings group
 * and keys. A subclass may attach its own settings group: UseSettingsGroup loads it from the
 * global CXmlSettings at once, and the destructor saves it back when asked. The list's context
 * menu offers copying by column, and reports are saved under the page's report title.
 */
#include "app/ui/pages/ListToolPage.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QMenu>

#include "app/SettingsKeys.h"
#include "app/ui/Commands.h"
#include "app/ui/UiText.h"

QWidget* MakePageTitle(int tool, QWidget* parent) {
    auto* bar = new QWidget(parent);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(4, 2, 4, 2);
    auto* icon = new QLabel(bar);
    icon->setPixmap(QIcon(QStringLiteral(":/icons/%1.svg").arg(kTools[tool].icon)).pixmap(24, 24));
    auto* title = new QLabel(TrPlain(kTools[tool].titleString), bar);
    QFont font = title->font();
    // The title is 1.3 times the current size, so 9 points becomes 11.7.
    font.setPointSizeF(font.pointSizeF() * 1.3);
    font.setBold(true);
    title->setFont(font);
    row->addWidget(icon);
    row->addWidget(title, 1);
    return bar;
}

QLabel* AddStatusPane(QWidget* bar, QBoxLayout* panes, int width) {
    auto* label = new QLabel(bar);
    label->setFrameShape(QFrame::StyledPanel);
    label->setFrameShadow(QFrame::Sunken);
    // This is only a minimum; the layout may widen the pane.
    label->setMinimumWidth(width);
    panes->addWidget(label);
    return label;
}

QComboBox* MakeHostField(const std::vector<std::string>& recent, QWidget* parent) {
    auto* field = new QComboBox(parent);
    field->setObjectName(QStringLiteral("host"));
    field->setEditable(true);
    field->setMinimumWidth(260);
    // The first item becomes current when added to the empty box, so the edit text starts as the
    // newest entry; an empty list leaves it blank.
    for (const std::string& entry : recent) field->addItem(QString::fromStdString(entry));
    return field;
}

CListToolPage::CListToolPage(int tool, const QVector<PageColumn>& columns, const char* group,
                             const char* widthKey, const char* orderKey, uint32_t reportTitle, QWidget* parent)
    : CPageBase(kTools[tool].menuCommand, parent), m_list(new CExtReportCtrl(this)), m_layout(new QVBoxLayout(this)),
      m_reportTitle(reportTitle) {
    setObjectName(QString::fromLatin1(kTools[tool].reportName));
    setWindowTitle(TrPlain(kTools[tool].titleString));
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(4);
    m_layout->addWidget(MakePageTitle(tool, this));

    QVector<CReportModel::Column> modelColumns;
    for (const PageColumn& column : columns) {
        // A titleString of 0 takes the literal as UTF-8; a null literal then gives an empty title.
        const QString title = column.titleString ? TrPlain(column.titleString) : QString::fromUtf8(column.literal);
        modelColumns.push_back({title, column.width, column.alignment});
    }
    m_list->setObjectName(QStringLiteral("list"));
    m_list->SetColumns(modelColumns);
    m_list->EnablePersistence(QString::fromLatin1(group), QString::fromLatin1(widthKey), QString::fromLatin1(orderKey));
    m_layout->addWidget(m_list, 1);
    AddList(m_list);
    connect(m_list, &QWidget::customContextMenuRequested, this, &CListToolPage::ShowContextMenu);
}

CListToolPage::~CListToolPage() {
    // Saves only when a group was attached with saveOnClose true, to the same global document it
    // was loaded from.
    if (m_settings && m_saveSettings) m_settings->Save(CXmlSettings::GetInstance());
}

// `group` must not be null, since it is loaded at once. A second call replaces the first group,
// which is then not saved here.
void CListToolPage::UseSettingsGroup(CSettingsGroup* group, bool saveOnClose) {
    m_settings = group;
    m_saveSettings = saveOnClose;
    group->Load(CXmlSettings::GetInstance());
}

QComboBox* CListToolPage::AddHostField(uint32_t labelString, const CRecentGroup& recent) {
    auto* row = new QHBoxLayout;
    row->setContentsMargins(4, 0, 4, 0);
    auto* label = new QLabel(Tr(labelString) + QLatin1Char(':'), this);
    // m_host keeps only the newest field, so SetHostFieldText reaches only the last one added.
    m_host = MakeHostField(recent.Recent, this);
    label->setBuddy(m_host);
    row->addWidget(label);
    row->addWidget(m_host);
    row->addStretch(1);
    // Index 1 puts the row below the title bar (index 0) and above the list.
    m_layout->insertLayout(1, row);
    return m_host;
}

void CListToolPage::SetHostFieldText(const QString& text) {
    // This does nothing when the page has no host field.
    if (m_host) m_host->setEditText(text);
}

void CListToolPage::OnSaveReport(const QString& path) {
    SaveListReport(GetString(m_reportTitle), *m_list, path);
}

void CListToolPage::ShowContextMenu(const QPoint& position) {
    QMenu menu(this);
    QVector<QPair<QString, int>> columns;
    const auto& modelColumns = m_list->Model()->Columns();
    // Each title is paired with its model column index, so the copy menu can address columns by
    // position.
    for (int i = 0; i < modelColumns.size(); ++i) columns.push_back({modelColumns[i].title, i});
    AddCopyMenu(&menu, m_list, columns);
    // The requested position is taken as viewport coordinates and mapped to the screen from there.
    menu.exec(m_list->viewport()->mapToGlobal(position));
}

#include "app/ui/AboutDlg.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QVBoxLayout>

#include "app/Language.h"
#include "app/StringIds.h"
#include "app/XmlSettings.h"
#include "app/ui/AppInfo.h"
#include "app/ui/UiText.h"
#include "controls/OpenExternal.h"

namespace {
QString Notice() {
    const std::string year = CurrentYearText();
    return QString::fromStdString(ReplacePlaceholder(GetString(IDS_ABOUT_NOTICE_1), kPlaceholderYear, year) + "\n" +
                                  ReplacePlaceholder(GetString(IDS_ABOUT_NOTICE_2), kPlaceholderYear, year))
        .replace(QStringLiteral("$(app)"), QString::fromUtf8(kAppTitle));
}
}  // namespace

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("AboutDlg"));
    setWindowTitle(TrPlain(IDS_CMD_ABOUT));

    auto* icon = new QLabel(this);
    icon->setPixmap(QIcon(QStringLiteral(":/icons/larkspur.svg")).pixmap(64, 64));
    auto* title = new QLabel(QStringLiteral("<b style='font-size:14pt'>%1</b><br>%2")
                                 .arg(QString::fromUtf8(kAppTitle), QString::fromUtf8(kAppVersion)),
                             this);
    auto* header = new QHBoxLayout;
    header->addWidget(icon);
    header->addWidget(title, 1);

    auto* notice = new QLabel(Notice(), this);
    notice->setWordWrap(true);

    // Links to the vendor only when the settings name its web site.
    const std::string site = CXmlSettings::GetInstance().ReadString("General", "WebSite", "");
    auto* links = new QLabel(this);
    connect(links, &QLabel::linkActivated, this, [this](const QString& link) { OpenExternal(this, QUrl(link)); });
    if (!site.empty()) {
        const QString url = QString::fromStdString(site).toHtmlEscaped();
        links->setText(QStringLiteral("<a href=\"%1\">%1</a>").arg(url));
    }

    auto* credits = new QLabel(Tr(IDS_ABOUT_DATA_CREDIT) + QStringLiteral("\n") + Tr(IDS_ABOUT_ICONS_CREDIT), this);
    credits->setObjectName(QStringLiteral("credits"));
    credits->setWordWrap(true);
    QFont small = credits->font();
    small.setPointSizeF(small.pointSizeF() * 0.9);
    credits->setFont(small);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(header);
    layout->addWidget(notice);
    layout->addWidget(links);
    layout->addWidget(credits);
    layout->addWidget(buttons);
    setMinimumWidth(420);
}

#include "app/ui/AboutDlg.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QUrl>
#include <QVBoxLayout>

#include "app/Language.h"
#include "app/StringIds.h"
#include "app/XmlSettings.h"
#include "app/ui/AppInfo.h"
#include "app/ui/UiText.h"
#include "controls/OpenExternal.h"

namespace {
constexpr const char* kCcBy4 = "https://creativecommons.org/licenses/by/4.0/";

// The copyright notice; the data sets are credited below it, each once.
QString Notice() {
    // The year replaces its placeholder in the language text, then every "$(app)" in the result
    // becomes the program title.
    const std::string year = CurrentYearText();
    return QString::fromStdString(ReplacePlaceholder(GetString(IDS_ABOUT_NOTICE_1), kPlaceholderYear, year))
        .replace(QStringLiteral("$(app)"), QString::fromUtf8(kAppTitle));
}

QString Link(const QString& url, const QString& text) {
    // Both parts are escaped, so an ampersand in the address stays valid inside the attribute and
    // is read back unchanged.
    return QStringLiteral("<a href=\"%1\">%2</a>").arg(url.toHtmlEscaped(), text.toHtmlEscaped());
}

QString DataSetLine(const ShippedDataSet& data) {
    // A null licence name falls back to the language string in licenceText. The link text is only
    // the host of the source address, not its path. The licence becomes a link only when
    // licenceUrl is set.
    const QString licence = data.licence ? QString::fromUtf8(data.licence) : TrPlain(data.licenceText);
    const QString sourceUrl = QString::fromUtf8(data.sourceUrl);
    return QStringLiteral("<li><b>%1</b>: %2 (%3), %4</li>")
        .arg(TrPlain(data.what).toHtmlEscaped(), TrPlain(data.source).toHtmlEscaped(),
             Link(sourceUrl, QUrl(sourceUrl).host()),
             data.licenceUrl ? Link(QString::fromUtf8(data.licenceUrl), licence) : licence.toHtmlEscaped());
}
}  // namespace

const std::vector<ShippedDataSet>& ShippedDataSets() {
    // Built once, on the first call, as a function-local static. Fields follow the struct's order:
    // files, what, source, source address, licence name, licenceText, licence address. licenceText
    // is 0 wherever a licence name is given. The last entry takes its licence from a language
    // string and has no licence link.
    static const std::vector<ShippedDataSet> sets = {
        {{"GeoBase.dat", "GeoBase6.dat", "GeoBase.idx"}, IDS_DATA_COUNTRY_RANGES, IDS_DATA_COUNTRY_RANGES_SOURCE,
         "https://github.com/sapics/ip-location-db", "CC BY 4.0", 0, kCcBy4},
        // DB-IP asks for a link back to its site; RouteViews and the NRO for credit.
        {{"AsnBase.dat"}, IDS_DATA_AS_NUMBERS, IDS_DATA_AS_NUMBERS_SOURCE, "https://db-ip.com", "CC BY 4.0", 0,
         kCcBy4},
        {{"Countries.dat"}, IDS_DATA_COUNTRY_NAMES, IDS_DATA_COUNTRY_NAMES_SOURCE,
         "https://salsa.debian.org/iso-codes-team/iso-codes", "LGPL 2.1+",
         0, "https://www.gnu.org/licenses/old-licenses/lgpl-2.1.html"},
        {{"Whois.xml"}, IDS_DATA_WHOIS_SERVERS, IDS_DATA_WHOIS_SERVERS_SOURCE,
         "https://www.npmjs.com/package/whoisserver-world", "ISC", 0, "https://opensource.org/license/isc-license-txt"},
        {{"libcountry.so"}, IDS_DATA_FLAGS, IDS_DATA_FLAGS_SOURCE, "http://www.famfamfam.com/lab/icons/flags/", nullptr,
         IDS_DATA_PUBLIC_DOMAIN, nullptr},
    };
    return sets;
}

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
    // Without a site the label stays in the layout with no text.
    if (!site.empty()) {
        const QString url = QString::fromStdString(site).toHtmlEscaped();
        links->setText(QStringLiteral("<a href=\"%1\">%1</a>").arg(url));
    }

    QString creditText = QStringLiteral("%1:<ul style=\"margin-left:12px; -qt-list-indent:0\">").arg(TrPlain(IDS_ABOUT_DATA_HEADING).toHtmlEscaped());
    for (const ShippedDataSet& data : ShippedDataSets()) creditText += DataSetLine(data);
    creditText += QStringLiteral("</ul>") + TrPlain(IDS_ABOUT_ICONS_CREDIT).toHtmlEscaped();
    auto* credits = new QLabel(creditText, this);
    credits->setObjectName(QStringLiteral("credits"));
    credits->setTextFormat(Qt::RichText);
    credits->setWordWrap(true);
    connect(credits, &QLabel::linkActivated, this, [this](const QString& link) { OpenExternal(this, QUrl(link)); });
    QFont small = credits->font();
    // Credits use nine tenths of the label's default point size.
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

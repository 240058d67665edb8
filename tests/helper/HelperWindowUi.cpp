// The connections page as the window runs it, for helper_window_netns_test,
// which starts this program as an unprivileged user with a pkexec stand-in
// on PATH. Usage: helper_window_ui close|refuse LOCAL_PORT REMOTE_PORT
//   close   the Close command must go ahead through the helper, no box shown
//   refuse  the rights box must say the authentication was refused, and
//           the command must not go ahead
// Exit 0 when it went as expected; what differed is printed.
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <cstdio>

#include "ViewFakes.h"
#include "app/Language.h"
#include "app/ProgramFolders.h"
#include "app/SettingsKeys.h"
#include "app/StringIds.h"
#include "app/XmlSettings.h"
#include "app/ui/AdminRights.h"
#include "app/ui/Commands.h"
#include "controls/ExtReportCtrl.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    if (argc != 4) return 2;
    const QString mode = argv[1];
    const QString localPort = argv[2], remotePort = argv[3];

    const std::string settings = GetDataFolder() + "Larkspur.xml";
    if (!CXmlSettings::GetInstance().Open(settings) ||
        !LoadLanguageFile(qEnvironmentVariable("LARKSPUR_SOURCE_DIR").toStdString() + "/data/Language/English.rc")) {
        std::puts("settings or language file cannot be opened");
        return 2;
    }
    AppSettings().NetStat.AutoRefresh.Set(0);
    AppSettings().NetStat.ConvertPort.Set(0);

    // The real socket table; names and places from fakes (no look-ups).
    viewfakes::FakeSources sources(platform::CreateSocketTable());
    CConnectPage page(nullptr, sources.Sources());
    page.OnRefresh();

    CReportModel* model = page.List()->Model();
    int row = -1;
    for (int candidate = 0; candidate < model->RowCount(); ++candidate)
        if (model->Text(candidate, CConnectPage::kColLocalPort) == localPort &&
            model->Text(candidate, CConnectPage::kColRemotePort) == remotePort)
            row = candidate;
    if (row < 0) {
        std::puts("the connection is not in the list");
        return 3;
    }
    page.List()->SetSelectionMark(row);

    // Whatever modal box comes up is read and closed.
    QString boxText;
    QTimer boxWatch;
    QObject::connect(&boxWatch, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            boxText = box->text();
            box->accept();
        }
    });
    boxWatch.start(20);

    // What the main window's Close button does.
    const bool allowed = EnsureAdminRights(&page, platform::PrivilegedClass::kCloseConnections);
    if (allowed) page.OnCommand(cmd::kCloseConnection);

    if (mode == "close") {
        if (!allowed || !boxText.isEmpty()) {
            std::printf("close was not allowed; box: %s\n", qPrintable(boxText));
            return 4;
        }
        return 0;
    }
    const QString refused = QString::fromStdString(GetString(IDS_ADMIN_HELPER_REFUSED));
    if (allowed || !boxText.contains(refused)) {
        std::printf("allowed %d; box: %s\n", allowed, qPrintable(boxText));
        return 5;
    }
    return 0;
}

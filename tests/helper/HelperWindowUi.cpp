// The connections page as the window runs it, for helper_window_netns_test,
// which starts this program as an unprivileged user with a pkexec stand-in
// on PATH. Usage: helper_window_ui close|refuse LOCAL_PORT REMOTE_PORT
//                 helper_window_ui end PID
//                 helper_window_ui route DESTINATION/16
//   close   the Close command must go ahead through the helper, no box shown
//   refuse  the rights box must say the authentication was refused, and
//           the command must not go ahead
//   end     Terminate Process on another user's process must go ahead
//   route   the route table's Add (what the route page's Add calls) must
//           put a route to DESTINATION/16 on lo through the helper
// Exit 0 when it went as expected; what differed is printed.
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <arpa/inet.h>
#include <net/if.h>

#include <cstdio>
#include <cstring>
#include <cstdlib>

#include "ViewFakes.h"
#include "app/Language.h"
#include "app/ProgramFolders.h"
#include "app/SettingsKeys.h"
#include "app/StringIds.h"
#include "app/XmlSettings.h"
#include "app/ui/AdminRights.h"
#include "app/ui/Commands.h"
#include "controls/ExtReportCtrl.h"
#include "platform/route/RouteTable.h"

namespace {

// Whatever modal box comes up is read and closed.
class CBoxWatch {
public:
    CBoxWatch() {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                text = box->text();
                box->accept();
            }
        });
        m_timer.start(20);
    }
    QString text;

private:
    QTimer m_timer;
};

// What the page's Terminate Process does.
int EndProcess(pid_t pid) {
    CBoxWatch box;
    if (!EnsureAdminRights(nullptr, platform::PrivilegedClass::kEndProcesses, pid)) {
        std::printf("not allowed; box: %s\n", qPrintable(box.text));
        return 4;
    }
    const platform::PrivilegedResult result = platform::GetPrivilegedOps().EndProcess(pid);
    if (!result.Ok()) std::printf("end process: %s (%d)\n", result.message.c_str(), result.error);
    return result.Ok() && box.text.isEmpty() ? 0 : 4;
}

int AddRoute(const char* destination) {
    CBoxWatch box;
    if (!EnsureAdminRights(nullptr, platform::PrivilegedClass::kEditRoutes)) {
        std::printf("not allowed; box: %s\n", qPrintable(box.text));
        return 4;
    }
    platform::KernelRoute route;
    route.destination = inet_addr(destination);
    route.prefixLength = 16;
    route.nextHops.resize(1);
    route.nextHops[0].interfaceIndex = if_nametoindex("lo");
    route.scope = RT_SCOPE_LINK;
    const int error = platform::CreateRouteTable()->Add(route);
    if (error) std::printf("route add: %s (%d)\n", std::strerror(error), error);
    return error == 0 && box.text.isEmpty() ? 0 : 4;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    if (argc < 3) return 2;
    const QString mode = argv[1];
    if (!LoadLanguageFile(qEnvironmentVariable("LARKSPUR_SOURCE_DIR").toStdString() + "/data/Language/English.rc") ||
        !CXmlSettings::GetInstance().Open(GetDataFolder() + "Larkspur.xml")) {
        std::puts("settings or language file cannot be opened");
        return 2;
    }
    if (mode == "end") return EndProcess(static_cast<pid_t>(std::atoi(argv[2])));
    if (mode == "route") return AddRoute(argv[2]);
    if (argc != 4) return 2;
    const QString localPort = argv[2], remotePort = argv[3];
    AppSettings().NetStat.AutoRefresh.Set(0);
    AppSettings().NetStat.ConvertPort.Set(0);

    // The real socket table; names and places from fakes (no look-ups).
    viewfakes::FakeSources sources(platform::CreateSocketTable());
    CConnectPage page(nullptr, sources.Sources());
    page.OnRefresh();

    CExtReportCtrl* model = page.List();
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

    CBoxWatch box;

    // What the main window's Close button does.
    const bool allowed = EnsureAdminRights(&page, platform::PrivilegedClass::kCloseConnections);
    if (allowed) page.OnCommand(cmd::kCloseConnection);

    if (mode == "close") {
        if (!allowed || !box.text.isEmpty()) {
            std::printf("close was not allowed; box: %s\n", qPrintable(box.text));
            return 4;
        }
        return 0;
    }
    const QString refused = QString::fromStdString(GetString(IDS_ADMIN_HELPER_REFUSED));
    if (allowed || !box.text.contains(refused)) {
        std::printf("allowed %d; box: %s\n", allowed, qPrintable(box.text));
        return 5;
    }
    return 0;
}

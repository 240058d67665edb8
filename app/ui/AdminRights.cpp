/*
 * Decides whether a system-changing command may go ahead and, when the right is missing, starts
 * the privileged helper. EnsureAdminRights asks the privileged operations first and only then
 * calls StartHelperWaiting. Only when that fails does it log the result and show
 * ShowRightsMessage's box.
 */
#include "app/ui/AdminRights.h"

#include <QEventLoop>
#include <QMessageBox>
#include <cerrno>

#include "app/DiagnosticLog.h"
#include "app/Language.h"
#include "app/ProgramFolders.h"
#include "app/StringIds.h"
#include "app/ui/AppInfo.h"
#include "app/ui/UiText.h"
#include "controls/UiPost.h"
#include "core/QuillThread.h"
#include "core/SystemError.h"
#include "platform/PathText.h"
#include "platform/privileged/ProcessRights.h"

#ifndef LARKSPUR_BUILD_TREE
// Without values given at build time, the build-tree path is empty and the libexec folder is the
// relative name libexec; both go to HelperProgramPathFor.
#define LARKSPUR_BUILD_TREE ""
#endif
#ifndef LARKSPUR_LIBEXEC_DIR
#define LARKSPUR_LIBEXEC_DIR "libexec"
#endif

namespace {

constexpr const char* kLogFunction = "EnsureAdminRights";

// Starts the helper on a worker so the window keeps painting while pkexec's
// authentication dialog waits for the user; input stays blocked, so no second
// command can start meanwhile.
platform::PrivilegedResult StartHelperWaiting(platform::PrivilegedClass what) {
    // The worker writes `result`, captured by reference, before it posts the quit. Join waits for
    // the worker to end before `result` is returned, so the write is finished. Any exception
    // becomes EIO with its message, so nothing escapes the worker.
    platform::PrivilegedResult result;
    QEventLoop loop;
    CQuillThread worker;
    worker.Start([&result, what, post = MakeUiPoster(&loop), &loop](std::stop_token) {
        try {
            result = platform::GetPrivilegedOps().StartHelper(what, HelperProgramPath());
        } catch (const std::exception& failure) {
            result = {EIO, failure.what()};
        } catch (...) {
            result = {EIO, "unknown failure"};
        }
        // Queued to the loop below, which is running by the time it is handled.
        post([&loop] { loop.quit(); });
    });
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    worker.Join();
    return result;
}

void ShowRightsMessage(QWidget* parent, const platform::PrivilegedResult& result) {
    // EACCES gets the refusal text. Any other error shows the failure text with the program title,
    // followed by the system's description of the code.
    QString reason = result.error == EACCES
                         ? Tr(IDS_ADMIN_HELPER_REFUSED)
                         : QString::fromStdString(GetString(IDS_ADMIN_HELPER_FAILED, kPlaceholderApp, kAppTitle)) +
                               QLatin1Char(' ') + QString::fromStdString(FormatSystemError(result.error));
    QMessageBox box(QMessageBox::Warning, Tr(IDS_ADMIN_CAPTION),
                    Tr(IDS_ADMIN_TEXT_1) + QStringLiteral("\n\n") + reason, QMessageBox::Ok, parent);
    box.setObjectName(QStringLiteral("adminRightsMessage"));
    box.exec();
}

}  // namespace

bool HasAdminRights() { return platform::HasNetworkAdminCapability(); }

std::string HelperProgramPath() {
    return HelperProgramPathFor(FolderPart(GetExecutablePath()), LARKSPUR_BUILD_TREE, LARKSPUR_LIBEXEC_DIR);
}

bool EnsureAdminRights(QWidget* parent, platform::PrivilegedClass what, pid_t process) {
    platform::IPrivilegedOps& ops = platform::GetPrivilegedOps();
    // When the operation is already available, no helper is started and nothing is shown.
    if (ops.IsAvailable(what, process)) return true;
    const platform::PrivilegedResult result = StartHelperWaiting(what);
    if (result.Ok()) return true;
    Log(kLogFunction, "  helper %s (%s): %s (%d)", platform::InfoOf(what).name, platform::InfoOf(what).polkitAction,
        result.message.c_str(), result.error);
    ShowRightsMessage(parent, result);
    return false;
}

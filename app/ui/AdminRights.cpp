#include "app/ui/AdminRights.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <cstdlib>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "app/Language.h"
#include "app/ProgramFolders.h"
#include "app/ui/AppInfo.h"
#include "app/ui/UiText.h"
#include "platform/launch/ProgramLauncher.h"

bool HasAdminRights() {
    if (geteuid() == 0) return true;
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (syscall(SYS_capget, &header, data) != 0) return false;
    return (data[CAP_NET_ADMIN / 32].effective & (1u << (CAP_NET_ADMIN % 32))) != 0;
}

std::vector<std::string> BuildElevatedCommand(const std::string& executable) {
    // pkexec clears the environment; hand over what the new copy needs to
    // reach this desktop session and to use the same settings.
    std::vector<std::string> command = {"pkexec", "env"};
    for (const char* name : {"DISPLAY", "XAUTHORITY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR",
                             "DBUS_SESSION_BUS_ADDRESS", "QT_QPA_PLATFORM"}) {
        if (const char* value = std::getenv(name); value && *value) command.push_back(std::string(name) + "=" + value);
    }
    command.push_back("LARKSPUR_DATA_DIR=" + GetDataFolder());
    command.push_back(executable);
    return command;
}

bool EnsureAdminRights(QWidget* parent) {
    if (HasAdminRights()) return true;

    // CAdminRightsDlg: caption 759, text 760, two line breaks, 761 with the title.
    QMessageBox dialog(QMessageBox::Question, Tr(759),
                       Tr(760) + QStringLiteral("\n\n") +
                           QString::fromStdString(GetString(761, kPlaceholderApp, kAppTitle)),
                       QMessageBox::NoButton, parent);
    QPushButton* yes = dialog.addButton(TrPlain(199), QMessageBox::YesRole);
    dialog.addButton(TrPlain(200), QMessageBox::NoRole);
    dialog.setDefaultButton(yes);
    dialog.exec();
    if (dialog.clickedButton() != yes) return false;

    const std::string executable = GetExecutablePath();
    if (executable.empty() || !platform::CreateProgramLauncher()->Launch(BuildElevatedCommand(executable), false)) {
        QMessageBox::critical(parent, QString::fromUtf8(kAppTitle), Tr(762));
        return true;
    }
    // This copy ends through its normal shutdown, saving its settings first.
    QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    return true;
}

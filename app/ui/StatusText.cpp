/*
 * Builds labelled status and tab texts from language strings. A switch reads "label: On/Off", a
 * count reads "label: n", and a tab title gets one space of padding on each side.
 */
#include "app/ui/StatusText.h"

#include "app/StringIds.h"
#include "app/ui/UiText.h"

QString SwitchText(uint32_t label, bool on) {
    return TrPlain(label) + QStringLiteral(": ") + Tr(on ? IDS_STATUS_ON : IDS_STATUS_OFF);
}

QString CountText(uint32_t label, uint64_t count) {
    return TrPlain(label) + QStringLiteral(": %1").arg(count);
}

QString TabTitle(uint32_t text) { return QStringLiteral(" %1 ").arg(TrPlain(text)); }

QString RefreshTimeText(std::time_t last) {
    QString time;
    // A time of 0 means no refresh yet, so only the label and ": " are returned.
    if (last) {
        std::tm local{};
        localtime_r(&last, &local);
        char text[16];
        std::strftime(text, sizeof text, "%H:%M:%S", &local);
        time = QString::fromLatin1(text);
    }
    return TrPlain(IDS_STATUS_TIME) + QStringLiteral(": ") + time;
}

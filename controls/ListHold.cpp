#include "controls/ListHold.h"

#include <QEvent>
#include <QMouseEvent>

#include "controls/ExtReportCtrl.h"

CListHold::CListHold(CExtReportCtrl* list) : QObject(list) { list->viewport()->installEventFilter(this); }

bool CListHold::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        SetButtonDown(true);
        break;
    case QEvent::MouseButtonRelease:
        SetButtonDown(static_cast<QMouseEvent*>(event)->buttons() != Qt::NoButton);
        break;
    case QEvent::Hide:
        SetButtonDown(false);  // a release the list will never see
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void CListHold::SetButtonDown(bool down) {
    if (down == m_buttonDown) return;
    m_buttonDown = down;
    if (!IsHeld()) PostReleased();
}

void CListHold::PostReleased() {
    // After the list has handled the release (or the menu its action), and
    // only when nothing took hold again meanwhile.
    QMetaObject::invokeMethod(
        this, [this] { if (!IsHeld()) emit released(); }, Qt::QueuedConnection);
}

CListHold::CMenuScope::CMenuScope(CListHold& hold) : m_hold(hold) { ++m_hold.m_menus; }

CListHold::CMenuScope::~CMenuScope() {
    // The menu took the release of the button that opened it.
    m_hold.m_buttonDown = false;
    if (--m_hold.m_menus == 0) m_hold.PostReleased();
}

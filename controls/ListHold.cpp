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
    if (!IsHeld()) emit released();
}

CListHold::CMenuScope::CMenuScope(CListHold& hold) : m_hold(hold) { ++m_hold.m_menus; }

CListHold::CMenuScope::~CMenuScope() {
    // The menu took the release of the button that opened it.
    m_hold.m_buttonDown = false;
    if (--m_hold.m_menus == 0) emit m_hold.released();
}

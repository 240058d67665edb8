#pragma once
// Keeps the rows of a list where they are while the user points at them:
// from a mouse press on the list until the button is released, and while a
// context menu of the list is open. The list's owner asks IsHeld() before it
// inserts, removes or re-sorts rows on its own (refreshes, timers, answers of
// workers), keeps that work back, and does it when released() comes. What
// the user asks for (a command, a filter) is never held.
#include <QObject>

class CExtReportCtrl;

class CListHold : public QObject {
    Q_OBJECT
public:
    explicit CListHold(CExtReportCtrl* list);

    bool IsHeld() const { return m_buttonDown || m_menus > 0; }

    // Holds the rows for its lifetime: put one around a context menu's exec.
    class CMenuScope {
    public:
        explicit CMenuScope(CListHold& hold);
        ~CMenuScope();
        CMenuScope(const CMenuScope&) = delete;
        CMenuScope& operator=(const CMenuScope&) = delete;

    private:
        CListHold& m_hold;
    };

signals:
    // The hold ended: do what was kept back. Comes from the event loop,
    // never from inside the list's own mouse or menu handling.
    void released();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SetButtonDown(bool down);
    void PostReleased();

    bool m_buttonDown = false;
    int m_menus = 0;
};

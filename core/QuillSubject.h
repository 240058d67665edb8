#pragma once
// Observer base: an ordered list of observers (not owned, duplicates allowed).
#include <vector>

class CQuillSubject;

class IQuillObserver {
public:
    virtual ~IQuillObserver() = default;
    virtual void Update(CQuillSubject* subject) = 0;
};

class CQuillSubject {
public:
    virtual ~CQuillSubject() = default;

    virtual void Attach(IQuillObserver* observer) {
        if (observer) m_observers.push_back(observer);
    }
    // Removes every occurrence.
    virtual void Detach(IQuillObserver* observer) {
        if (!observer) return;
        std::erase(m_observers, observer);
    }
    // Calls every observer in list order on the calling thread.
    virtual void Notify() {
        for (auto* observer : std::vector<IQuillObserver*>(m_observers)) observer->Update(this);
    }

private:
    std::vector<IQuillObserver*> m_observers;
};

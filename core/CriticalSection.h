#pragma once
// The engines' one lock type: recursive, so a thread that holds it may take it
// again (callers often bracket several engine calls that lock on their own).
#include <mutex>

namespace Quill {

class CCriticalSection {
public:
    CCriticalSection() = default;
    virtual ~CCriticalSection() = default;
    CCriticalSection(const CCriticalSection&) = delete;
    CCriticalSection& operator=(const CCriticalSection&) = delete;

    virtual void Lock() { m_mutex.lock(); }
    virtual void Unlock() { m_mutex.unlock(); }

private:
    std::recursive_mutex m_mutex;
};

// Holds a CCriticalSection for the life of a scope.
class CAutoLock {
public:
    explicit CAutoLock(CCriticalSection& section) : m_section(section) { m_section.Lock(); }
    ~CAutoLock() { m_section.Unlock(); }
    CAutoLock(const CAutoLock&) = delete;
    CAutoLock& operator=(const CAutoLock&) = delete;

private:
    CCriticalSection& m_section;
};

}  // namespace Quill

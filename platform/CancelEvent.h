#pragma once
// A one-way signal that ends a wait from another thread: an eventfd that
// turns readable once Set runs and stays so. A wait polls Fd() beside what
// it waits for. The descriptor lives as long as the object.
namespace platform {

class CCancelEvent {
public:
    CCancelEvent();
    ~CCancelEvent();
    CCancelEvent(const CCancelEvent&) = delete;
    CCancelEvent& operator=(const CCancelEvent&) = delete;

    void Set();
    bool IsSet() const;
    // -1 when the eventfd could not be made (then nothing can be cancelled).
    int Fd() const { return m_fd; }

private:
    int m_fd;
};

}  // namespace platform

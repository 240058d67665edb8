#pragma once
// The program's exception: either a system error code (errno on this
// platform) or a message text. Thrown by value, caught by reference.
#include <cstdint>
#include <exception>
#include <string>

class CQuillException : public std::exception {
public:
    explicit CQuillException(uint32_t code, bool flag = false) : m_code(code), m_flag(flag) {}
    explicit CQuillException(std::string message, bool flag = false)
        : m_message(std::move(message)), m_flag(flag) {}

    virtual const std::string& GetMessage() const { return m_message; }
    virtual uint32_t GetCode() const { return m_code; }
    // Meaning chosen by the thrower; see the engine that sets it.
    virtual bool GetFlag() const { return m_flag; }

    // The message, or the system's text for the code.
    const char* what() const noexcept override;

private:
    uint32_t m_code = 0;
    std::string m_message;
    bool m_flag = false;
    mutable std::string m_what;
};

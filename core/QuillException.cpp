/*
 * Builds the exception's text on first use and caches it in the mutable m_what.
 */
#include "core/QuillException.h"

#include "core/SystemError.h"

const char* CQuillException::what() const noexcept {
    if (m_what.empty()) m_what = m_message.empty() ? FormatSystemError(m_code) : m_message;
    return m_what.c_str();
}

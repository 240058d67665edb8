/*
 * Serialises and parses the helper pipe's bytes. The writer appends big-endian numbers and
 * 16-bit-length texts to one vector, and Frame puts a 32-bit length in front of them. The reader
 * walks a span through Take, which refuses any read past the end and then stays failed, so later
 * reads return zeros or empty text. The assembler buffers bytes as they arrive and hands out one
 * complete payload per Next call, stopping for good at an oversized header.
 */
#include "platform/privileged/Wire.h"

#include <algorithm>
#include <cstring>

namespace platform {

void CWireWriter::U16(uint16_t value) {
    // High byte first: 0x1234 is written as 0x12, 0x34.
    U8(static_cast<uint8_t>(value >> 8));
    U8(static_cast<uint8_t>(value));
}

void CWireWriter::U32(uint32_t value) {
    U16(static_cast<uint16_t>(value >> 16));
    U16(static_cast<uint16_t>(value));
}

void CWireWriter::Bytes(const void* data, size_t length) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    m_bytes.insert(m_bytes.end(), bytes, bytes + length);
}

void CWireWriter::Text(const std::string& text) {
    // Text longer than 65535 bytes is cut so its length fits the 16-bit prefix, and the reader
    // then sees only that prefix.
    const size_t length = std::min<size_t>(text.size(), 0xFFFF);
    U16(static_cast<uint16_t>(length));
    Bytes(text.data(), length);
}

std::vector<uint8_t> CWireWriter::Frame() const {
    CWireWriter framed;
    // A 3-byte body becomes 00 00 00 03 followed by the three bytes.
    framed.U32(static_cast<uint32_t>(m_bytes.size()));
    framed.Bytes(m_bytes.data(), m_bytes.size());
    return framed.m_bytes;
}

bool CWireReader::Take(size_t length) {
    // Comparing against the remaining size avoids overflow in offset plus length. m_offset never
    // passes the size, so the subtraction cannot wrap, and once m_ok is false every later Take
    // fails.
    if (!m_ok || m_bytes.size() - m_offset < length) {
        m_ok = false;
        return false;
    }
    return true;
}

uint8_t CWireReader::U8() {
    if (!Take(1)) return 0;
    return m_bytes[m_offset++];
}

uint16_t CWireReader::U16() {
    // The high byte is read into its own variable first, because operand order inside one
    // expression is unspecified.
    const uint16_t high = U8();
    return static_cast<uint16_t>(high << 8 | U8());
}

uint32_t CWireReader::U32() {
    const uint32_t high = U16();
    return high << 16 | U16();
}

void CWireReader::Bytes(void* out, size_t length) {
    // An empty field may come with no buffer at all (an empty vector's data()).
    if (length == 0) return;
    if (!Take(length)) {
        // On overrun the caller's buffer gets zeros instead of stale contents.
        std::memset(out, 0, length);
        return;
    }
    std::memcpy(out, m_bytes.data() + m_offset, length);
    m_offset += length;
}

std::string CWireReader::Text() {
    const size_t length = U16();
    // After an earlier overrun, U16 returns 0 and Take(0) still fails on m_ok, giving empty text.
    if (!Take(length)) return {};
    std::string text(reinterpret_cast<const char*>(m_bytes.data() + m_offset), length);
    m_offset += length;
    return text;
}

void CFrameAssembler::Append(const uint8_t* data, size_t length) {
    // After an oversized header, incoming bytes are dropped so the buffer stops growing.
    if (m_oversized) return;
    m_buffer.insert(m_buffer.end(), data, data + length);
}

std::optional<std::vector<uint8_t>> CFrameAssembler::Next() {
    if (m_oversized || m_buffer.size() < kFrameHeaderSize) return std::nullopt;
    CWireReader header({m_buffer.data(), kFrameHeaderSize});
    const size_t length = header.U32();
    if (length > m_maxFrameSize) {
        m_oversized = true;
        m_buffer.clear();
        return std::nullopt;
    }
    // A partial body stays buffered until later Append calls complete it.
    if (m_buffer.size() - kFrameHeaderSize < length) return std::nullopt;
    std::vector<uint8_t> payload(m_buffer.begin() + kFrameHeaderSize,
                                 m_buffer.begin() + static_cast<ptrdiff_t>(kFrameHeaderSize + length));
    // Consumed bytes are removed so the next call starts at the following header: 00 00 00 02 AA
    // BB CC yields AA BB and leaves CC pending.
    m_buffer.erase(m_buffer.begin(), m_buffer.begin() + static_cast<ptrdiff_t>(kFrameHeaderSize + length));
    return payload;
}

}  // namespace platform

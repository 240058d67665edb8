#pragma once
// The byte layer of the privileged helper's pipe. Every frame is a 32-bit
// big-endian length followed by that many bytes; numbers inside are
// big-endian too. The reader never reads past what it holds and remembers
// the first overrun, so a parser checks once at the end instead of after
// every field. Nothing here trusts a length it has not checked.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace platform {

inline constexpr size_t kFrameHeaderSize = 4;
// A request is a few dozen bytes; anything near this is hostile or broken.
inline constexpr size_t kMaxRequestSize = 1024;
inline constexpr size_t kMaxAnswerSize = 4096;

class CWireWriter {
public:
    void U8(uint8_t value) { m_bytes.push_back(value); }
    void U16(uint16_t value);
    void U32(uint32_t value);
    void Bytes(const void* data, size_t length);
    // A 16-bit length and the bytes; longer texts are cut.
    void Text(const std::string& text);
    // The bytes written so far behind their frame header.
    std::vector<uint8_t> Frame() const;

private:
    std::vector<uint8_t> m_bytes;
};

class CWireReader {
public:
    explicit CWireReader(std::span<const uint8_t> bytes) : m_bytes(bytes) {}
    uint8_t U8();
    uint16_t U16();
    uint32_t U32();
    void Bytes(void* out, size_t length);
    std::string Text();
    // True while no read has overrun.
    bool Ok() const { return m_ok; }
    // True when every byte was read and none overran: a request with bytes
    // left over is malformed too.
    bool Complete() const { return m_ok && m_offset == m_bytes.size(); }

private:
    bool Take(size_t length);
    std::span<const uint8_t> m_bytes;
    size_t m_offset = 0;
    bool m_ok = true;
};

// Cuts a byte stream into frames. Bytes arrive in any pieces; a frame whose
// header announces more than the limit poisons the stream for good, since
// nothing after it can be found again.
class CFrameAssembler {
public:
    explicit CFrameAssembler(size_t maxFrameSize) : m_maxFrameSize(maxFrameSize) {}
    void Append(const uint8_t* data, size_t length);
    // The next whole frame's payload, if one is complete.
    std::optional<std::vector<uint8_t>> Next();
    bool Oversized() const { return m_oversized; }
    // Bytes held that do not yet make a frame.
    size_t Pending() const { return m_buffer.size(); }

private:
    size_t m_maxFrameSize;
    std::vector<uint8_t> m_buffer;
    bool m_oversized = false;
};

}  // namespace platform

// Little-endian fields of the layer's message payloads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace galss {

// Appends numbers of fixed width and plain text to a payload, and reads them back from the front.
// The fields carry neither tags nor lengths, so writer and reader must agree on order and widths,
// and a text has to come last because its reader takes all that is left.
inline void putU16(std::vector<std::uint8_t>& out, unsigned value) {
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

// 0x12345678 is appended as 78 56 34 12.
inline void putU32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<std::uint8_t>(value >> shift));
    }
}

inline void putU64(std::vector<std::uint8_t>& out, std::uint64_t value) {
    for (int shift = 0; shift < 64; shift += 8) {
        out.push_back(static_cast<std::uint8_t>(value >> shift));
    }
}

inline void putText(std::vector<std::uint8_t>& out, const std::string& text) {
    out.insert(out.end(), text.begin(), text.end());
}

// Reads fields in order; a read past the end leaves ok() false and yields zeros.
class FieldReader {
public:
    // Keeps a reference, not a copy: the vector must outlive the reader and stay unchanged
    // meanwhile.
    explicit FieldReader(const std::vector<std::uint8_t>& data) : m_data(data) {}

    // Takes widths up to 8 bytes. A failed read does not move the position, and m_ok is never set
    // back, so one look at ok() after the last field covers them all.
    std::uint64_t number(int bytes) {
        if (m_pos + static_cast<std::size_t>(bytes) > m_data.size()) {
            m_ok = false;
            return 0;
        }
        std::uint64_t value = 0;
        for (int i = 0; i < bytes; ++i) {
            value |= static_cast<std::uint64_t>(m_data[m_pos++]) << (8 * i);
        }
        return value;
    }
    // Cannot fail: number() never moves past the end, so with nothing left the text is just empty.
    std::string rest() {
        std::string text(m_data.begin() + static_cast<std::ptrdiff_t>(m_pos), m_data.end());
        m_pos = m_data.size();
        return text;
    }
    bool ok() const { return m_ok; }

private:
    const std::vector<std::uint8_t>& m_data;
    std::size_t m_pos = 0;
    bool m_ok = true;
};

} // namespace galss

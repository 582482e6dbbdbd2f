#pragma once

// Turns a fuzzer's bytes into what the spin edit's rules take: a few leading bytes for the
// numbers and flags, the rest as the field's text. A byte below 0xF0 is that character, so
// digits, signs and Latin-1 are cheap to reach; 0xF0 and above takes the next two bytes as one
// UTF-16 unit (other scripts' digits and separators, surrogates).

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

class TSpinInput {
public:
    TSpinInput(const std::uint8_t* Data, std::size_t Size) : data_(Data), size_(Size) {}

    std::uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }

    int Integer() {
        std::uint32_t bits = 0;
        for (int i = 0; i < 4; ++i) {
            bits = bits << 8 | Byte();
        }
        int value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }

    std::u16string Text() {
        std::u16string text;
        while (pos_ < size_) {
            const std::uint8_t b = Byte();
            text.push_back(b < 0xF0 ? char16_t{b} : static_cast<char16_t>(Byte() << 8 | Byte()));
        }
        return text;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

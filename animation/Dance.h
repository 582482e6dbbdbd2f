#pragma once

// The dance: sixteen frames of a figure three characters wide and three lines tall, and the
// number of the frame the next tick shows. Pure data and arithmetic: no window, timer or thread.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

inline constexpr std::int32_t FrameCount = 16;

// One row of a frame, kept as a length-prefixed string of capacity 3. Every row in the tables
// holds exactly three printable characters, so Length is always 3.
struct FrameRow {
    std::uint8_t Length = 0;
    std::array<char, 3> Chars{};

    constexpr std::string_view View() const { return {Chars.data(), Length}; }
};

// A table with one row per frame, numbered from 1 as the dance is counted.
class FrameTable {
public:
    constexpr explicit FrameTable(const std::array<FrameRow, FrameCount>& rows) : rows_(rows) {}

    // Throws std::out_of_range naming n when n is not a frame number.
    const FrameRow& operator[](std::int32_t n) const;

private:
    std::array<FrameRow, FrameCount> rows_;
};

extern const FrameTable HeadRows;
extern const FrameTable BodyRows;
extern const FrameTable LegRows;

// The frame the next tick shows: 0 until the window sets it to 1, then 1 to FrameCount.
extern std::int32_t CurrentFrame;

// Head, body and legs of frame n joined by carriage returns (character 13): always 11
// characters, no line feed. Throws std::out_of_range naming n when n is not 1 to FrameCount.
std::string FrameText(std::int32_t n);

// Steps CurrentFrame on, from FrameCount back to 1.
void AdvanceFrame();

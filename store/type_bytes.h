#pragma once
// The type byte in front of each encoded value: part of the file format
// (store/frame_format.h) and of the record codec, whose encoders write and check them.

#include <cstdint>

namespace store::frame {

inline constexpr std::uint8_t kTypeNone = 0;
inline constexpr std::uint8_t kTypeInteger = 1;
inline constexpr std::uint8_t kTypeDouble = 2;
inline constexpr std::uint8_t kTypeBool = 3;
inline constexpr std::uint8_t kTypeText = 4;
inline constexpr std::uint8_t kTypeBytes = 5;
inline constexpr std::uint8_t kTypeIntList = 6;
inline constexpr std::uint8_t kTypeDoubleList = 7;
inline constexpr std::uint8_t kTypeBoolList = 8;
inline constexpr std::uint8_t kTypeTextList = 9;
inline constexpr std::uint8_t kTypeList = 10;
inline constexpr std::uint8_t kTypeMap = 11;
inline constexpr std::uint8_t kTypeRefList = 12;
inline constexpr std::uint8_t kTypeDateTimeNoZone = 16;
inline constexpr std::uint8_t kTypeBigInt = 17;
inline constexpr std::uint8_t kTypeDateTime = 18;
inline constexpr std::uint8_t kTypeRecordBase = 32;
inline constexpr int kMaxTypeId = 223;

}  // namespace store::frame

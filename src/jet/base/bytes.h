// Little-endian integers in page bytes, as the whole file stores them (index entries keep
// their own big-endian pointers). Callers check bounds first: these read and write blindly.
#pragma once

#include <cstdint>
#include <string>

namespace tolvane::jet {

inline uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t Get32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t{p[3]} << 24); }
inline void Put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// The same on bytes held in a std::string.
inline uint16_t Get16(const char* p) { return Get16(reinterpret_cast<const uint8_t*>(p)); }
inline uint32_t Get32(const char* p) { return Get32(reinterpret_cast<const uint8_t*>(p)); }
inline void Put16(char* p, uint16_t v) { Put16(reinterpret_cast<uint8_t*>(p), v); }
inline void Put32(char* p, uint32_t v) { Put32(reinterpret_cast<uint8_t*>(p), v); }

inline void Append16(std::string& s, uint16_t v) {
  s.push_back(static_cast<char>(v));
  s.push_back(static_cast<char>(v >> 8));
}
inline void Append32(std::string& s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>(v >> (8 * i)));
}

}  // namespace tolvane::jet

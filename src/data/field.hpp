#pragma once

#include <algorithm>
#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

#include "data/little_endian.hpp"

namespace ghetto {

// A field of a fixed-layout block: the type gives its width and encoding, the offset its place.
// Integers and flags are little-endian (data/little_endian.hpp); a type that is itself a block of
// bytes (a Real6) is stored as those bytes.
template <typename T>
struct Field {
  using Value = T;
  std::size_t offset;
};

// A length-prefixed text: the length byte at the offset, then up to Capacity characters. The bytes
// after the length up to the capacity carry no meaning and pass through.
template <std::size_t Capacity>
struct TextField {
  static constexpr std::size_t kCapacity = Capacity;
  std::size_t offset;
};

template <typename T>
concept StoredAsBytes = requires(T value) {
  { value.bytes.data() } -> std::convertible_to<std::uint8_t*>;
};

// The bytes of a record as they were read, reached through its fields, so every byte that no
// field changes is written back exactly.
template <std::size_t Size>
struct FieldBlock {
  static constexpr std::size_t kSize = Size;
  std::array<std::uint8_t, Size> bytes{};

  template <typename T>
  T get(Field<T> field) const {
    if constexpr (StoredAsBytes<T>) {
      T value;
      std::copy_n(&bytes[field.offset], value.bytes.size(), value.bytes.begin());
      return value;
    } else {
      return loadLittleEndian<T>(&bytes[field.offset]);
    }
  }
  template <typename T>
  void set(Field<T> field, std::type_identity_t<T> value) {
    if constexpr (StoredAsBytes<T>) {
      std::copy(value.bytes.begin(), value.bytes.end(), &bytes[field.offset]);
    } else {
      storeLittleEndian<T>(&bytes[field.offset], value);
    }
  }

  // A length byte above the capacity (a damaged record) reads as the capacity; the byte itself is
  // left as it is.
  template <std::size_t Capacity>
  std::string_view get(TextField<Capacity> field) const {
    const std::size_t length = std::min<std::size_t>(bytes[field.offset], Capacity);
    return {reinterpret_cast<const char*>(&bytes[field.offset + 1]), length};
  }
  // Stores the text cut to the capacity; the bytes after it are left as they are.
  template <std::size_t Capacity>
  void set(TextField<Capacity> field, std::string_view value) {
    const std::size_t length = std::min(value.size(), Capacity);
    bytes[field.offset] = static_cast<std::uint8_t>(length);
    std::copy_n(value.begin(), length, &bytes[field.offset + 1]);
  }
};

}  // namespace ghetto

#pragma once

#include <QString>
#include <array>
#include <optional>

// The names under which an enum is stored, in the order of its values.
template <typename E, std::size_t N>
class EnumNames {
 public:
  explicit EnumNames(std::array<QString, N> names) : _names(std::move(names)) {}

  const QString& nameOf(E value) const { return _names[static_cast<std::size_t>(value)]; }
  // The value whose name equals the text exactly.
  std::optional<E> valueOf(const QString& name) const {
    for (std::size_t i = 0; i < N; ++i) {
      if (_names[i] == name) return static_cast<E>(i);
    }
    return std::nullopt;
  }

 private:
  std::array<QString, N> _names;
};

#include "seal/memory_input.h"

#include <algorithm>
#include <cstring>
#include <utility>

platform::Result<std::size_t> MemoryInput::Read(void* buffer, std::size_t n) {
  platform::Result<std::size_t> got = ReadAt(static_cast<std::int64_t>(m_pos), buffer, n);
  m_pos += got.value;
  return got;
}

platform::Error MemoryInput::Rewind() {
  m_pos = 0;
  return {};
}

platform::Result<std::int64_t> MemoryInput::Size() {
  return {static_cast<std::int64_t>(m_bytes.size())};
}

platform::Result<std::size_t> MemoryInput::ReadAt(std::int64_t offset, void* buffer,
                                                  std::size_t n) {
  auto from = std::min(static_cast<std::size_t>(offset), m_bytes.size());
  std::size_t take = std::min(n, m_bytes.size() - from);
  if (take > 0)
    std::memcpy(buffer, m_bytes.data() + from, take);
  return {take};
}

platform::Result<platform::FileIdentity> MemoryInput::Identify() {
  platform::FileIdentity identity;
  identity.size = static_cast<std::int64_t>(m_bytes.size());
  return {identity};
}

platform::Result<std::unique_ptr<MemoryInput>> ReadWhole(platform::File& stream) {
  std::string bytes;
  std::size_t used = 0;
  for (;;) {
    if (bytes.size() - used < (64 << 10))
      bytes.resize(
          std::max<std::size_t>(bytes.size() * 2, 1 << 20));  // throws when memory runs out
    platform::Result<std::size_t> got = stream.Read(bytes.data() + used, bytes.size() - used);
    if (got.Failed())
      return {nullptr, got.error};
    if (got.value == 0)
      break;
    used += got.value;
  }
  bytes.resize(used);
  return {std::make_unique<MemoryInput>(std::move(bytes))};
}

#pragma once
// The bytes that encoding appends to (frames, values). A write makes room at the end and
// fills it at once: room within the capacity is a pointer bump, not a vector's resize with its
// out-of-line call and its zero-fill of bytes about to be written over.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace store {

class ByteBuffer {
public:
    ByteBuffer() = default;
    ByteBuffer(const ByteBuffer&) = delete;
    ByteBuffer& operator=(const ByteBuffer&) = delete;
    ByteBuffer(ByteBuffer&& other) noexcept
        : m_data(std::exchange(other.m_data, nullptr)),
          m_size(std::exchange(other.m_size, 0)),
          m_capacity(std::exchange(other.m_capacity, 0)) {}
    ByteBuffer& operator=(ByteBuffer&& other) noexcept {
        std::swap(m_data, other.m_data);
        std::swap(m_size, other.m_size);
        std::swap(m_capacity, other.m_capacity);
        return *this;
    }
    ~ByteBuffer() { std::free(m_data); }

    std::uint8_t* data() { return m_data; }
    const std::uint8_t* data() const { return m_data; }
    std::size_t size() const { return m_size; }
    std::size_t capacity() const { return m_capacity; }
    bool empty() const { return m_size == 0; }
    const std::uint8_t* begin() const { return m_data; }
    const std::uint8_t* end() const { return m_data + m_size; }

    // Room for n more bytes at the end, unwritten; returns where they go.
    std::uint8_t* extend(std::size_t n) {
        if (m_capacity - m_size < n) grow(n);
        std::uint8_t* at = m_data + m_size;
        m_size += n;
        return at;
    }
    void push_back(std::uint8_t b) { *extend(1) = b; }
    // Drops the bytes from `size` on (a shorter size only).
    void truncate(std::size_t size) {
        if (size < m_size) m_size = size;
    }
    void clear() { m_size = 0; }
    void reserve(std::size_t capacity) {
        if (capacity > m_capacity) reallocate(capacity);
    }
    // Gives the memory back.
    void release() { *this = ByteBuffer(); }

private:
    void grow(std::size_t n) {
        std::size_t wanted = m_capacity < 64 ? 64 : m_capacity * 2;
        if (wanted - m_size < n) wanted = m_size + n;
        reallocate(wanted);
    }
    void reallocate(std::size_t capacity) {
        void* p = std::realloc(m_data, capacity);
        if (!p) throw std::bad_alloc();
        m_data = static_cast<std::uint8_t*>(p);
        m_capacity = capacity;
    }

    std::uint8_t* m_data = nullptr;
    std::size_t m_size = 0;
    std::size_t m_capacity = 0;
};

}  // namespace store

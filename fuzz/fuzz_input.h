// Reading a fuzz input as a stream of fixed-size values. Past the end every
// read yields zero bytes, so every input, however short, is a valid case.
#ifndef TOVELANDRIX_FUZZ_FUZZ_INPUT_H
#define TOVELANDRIX_FUZZ_FUZZ_INPUT_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace tovelandrix::fuzz {

class fuzz_input {
public:
    fuzz_input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    // The next sizeof(T) bytes as a T (native byte order), zero-filled past the end.
    template <typename T>
    T take() {
        static_assert(std::is_trivially_copyable<T>::value, "plain data only");
        T value;
        unsigned char bytes[sizeof(T)] = {};
        const std::size_t n = remaining() < sizeof(T) ? remaining() : sizeof(T);
        if (n > 0) std::memcpy(bytes, data_ + offset_, n);
        offset_ += n;
        std::memcpy(&value, bytes, sizeof(T));
        return value;
    }

    std::size_t remaining() const { return size_ - offset_; }
    bool exhausted() const { return offset_ >= size_; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t offset_ = 0;
};

}  // namespace tovelandrix::fuzz

#endif

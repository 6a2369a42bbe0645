#include "ValueTreeDataCheck.h"

#include "StateText.h"

#include <cstdint>
#include <cstring>

namespace qor
{

namespace
{
// juce::var's type markers in a stream (juce_Variant.cpp).
enum VarMarker : uint8_t
{
    varInt = 1,
    varBoolTrue = 2,
    varBoolFalse = 3,
    varDouble = 4,
    varString = 5,
    varInt64 = 6,
    varArray = 7,
    varBinary = 8,
};

// Walks the bytes as ValueTree::readFromStream and var::readFromStream read
// them, refusing what they would read past the end or trust too far.
class Walk
{
public:
    Walk(const void* data, size_t size) : at(static_cast<const uint8_t*>(data)), end(at + size) {}

    bool tree(int depth)
    {
        int properties = 0, children = 0;
        if (depth > maxValueTreeDataDepth || !name() || !count(properties))
            return false;
        for (int i = 0; i < properties; ++i)
            if (!name() || !value(depth + 1))
                return false;
        if (!count(children))
            return false;
        for (int i = 0; i < children; ++i)
            if (!tree(depth + 1))
                return false;
        return true;
    }

private:
    size_t left() const { return (size_t)(end - at); }

    bool skip(size_t n)
    {
        if (n > left())
            return false;
        at += n;
        return true;
    }

    // InputStream::readCompressedInt: a byte holding the sign and the number of
    // little-endian bytes (0 to 4) that follow. Sizes and counts are never negative.
    bool compressedInt(int& result)
    {
        if (left() < 1)
            return false;
        const uint8_t head = *at++;
        const size_t bytes = head & 0x7fu;
        if (bytes > 4 || bytes > left())
            return false;
        uint32_t magnitude = 0;
        for (size_t i = 0; i < bytes; ++i)
            magnitude |= (uint32_t)at[i] << (8 * i);
        at += bytes;
        if (magnitude > (uint32_t)INT32_MAX || ((head & 0x80u) != 0 && magnitude != 0))
            return false;
        result = (int)magnitude;
        return true;
    }

    // A count of entries, each of which takes at least one byte.
    bool count(int& result) { return compressedInt(result) && (size_t)result <= left(); }

    // InputStream::readString: UTF-8 up to a zero byte; a type or property
    // name must not be empty.
    bool name()
    {
        const auto* zero = static_cast<const uint8_t*>(std::memchr(at, 0, left()));
        if (zero == nullptr || zero == at ||
            !isWellFormedUtf8(reinterpret_cast<const char*>(at), (size_t)(zero - at)))
            return false;
        at = zero + 1;
        return true;
    }

    // var::readFromStream: its size (marker included), the marker, the value.
    bool value(int depth)
    {
        int size = 0;
        if (!compressedInt(size) || (size_t)size > left())
            return false;
        if (size == 0)
            return true;
        const uint8_t marker = *at++;
        const size_t rest = (size_t)size - 1;
        switch (marker)
        {
        case varInt:
            return skip(4);
        case varInt64:
        case varDouble:
            return skip(8);
        case varBoolTrue:
        case varBoolFalse:
            return true;
        case varString:
            return isWellFormedUtf8(reinterpret_cast<const char*>(at), rest) && skip(rest);
        case varArray:
        {
            int elements = 0;
            if (depth >= maxValueTreeDataDepth || !count(elements))
                return false;
            for (int i = 0; i < elements; ++i)
                if (!value(depth + 1))
                    return false;
            return true;
        }
        default: // binary and unknown values are skipped by their size
            return skip(rest);
        }
    }

    const uint8_t* at;
    const uint8_t* end;
};
} // namespace

bool isReadableValueTreeData(const void* data, size_t size)
{
    return data != nullptr && Walk(data, size).tree(0);
}

} // namespace qor

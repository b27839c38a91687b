/*
 * Keeps rows of cell texts as one byte stream plus a table of 32-bit row offsets, both held in
 * mmap-backed PagedBuffers. A row is a varint cell count followed, for each cell, by a varint
 * length and the characters, one byte each while the store is narrow and two once it is wide.
 * appendRow first tries the narrow form and, on a character above U+00FF, re-encodes every stored
 * row wide before it retries. setCell rewrites one row in place and shifts the offsets of later
 * rows, and readers walk a row's varints from its offset to reach a cell.
 */
#include "rowstore.h"

#include <sys/mman.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>
#include <vector>

namespace {

// reserve rounds every capacity up to whole pages: 70000 bytes becomes 18 pages, 73728 bytes.
constexpr size_t PageSize = 4096;
constexpr size_t MinimumCapacity = 64 * 1024;
// From this size on the buffer asks for huge pages: far fewer first-touch faults.
constexpr size_t HugePageThreshold = 2 * 1024 * 1024;
// Row offsets are 32-bit to keep the index small; past that the list is full.
constexpr size_t MaxBytes = std::numeric_limits<uint32_t>::max();

[[noreturn]] void throwFull() {
    throw std::length_error("the recipient list is full");
}

// Seven bits per byte: 127 takes 1 byte, 128 takes 2, 16384 takes 3.
size_t varintSize(uint64_t value) {
    size_t size = 1;
    while (value >= 0x80) {
        value >>= 7;
        ++size;
    }
    return size;
}

// Low seven bits come first, and every byte but the last has its top bit set: 300 is written as
// 0xAC 0x02.
char* writeVarint(char* out, uint64_t value) {
    while (value >= 0x80) {
        *out++ = char(uint8_t(value) | 0x80);
        value >>= 7;
    }
    *out++ = char(uint8_t(value));
    return out;
}

// Moves in past the number. It reads until it finds a byte without the top bit and has no length
// limit, so it must only be given bytes that writeVarint wrote.
uint64_t readVarint(const char*& in) {
    uint64_t value = 0;
    int shift = 0;
    for (;;) {
        const auto byte = uint8_t(*in++);
        value |= uint64_t(byte & 0x7F) << shift;
        if (!(byte & 0x80))
            return value;
        shift += 7;
    }
}

// Each cell's units are ORed together, so one comparison per cell catches any unit above 0xFF.
bool fitsLatin1(std::span<const QStringView> cells) {
    for (QStringView cell : cells) {
        const char16_t* units = cell.utf16();
        char16_t any = 0;
        for (qsizetype i = 0; i < cell.size(); ++i)
            any |= units[i];
        if (any > 0xFF)
            return false;
    }
    return true;
}

// For cells "ab" and "", the narrow size is 1 + (1 + 2) + (1 + 0) = 5 bytes and the wide size is 1
// + (1 + 4) + 1 = 7.
size_t encodedSize(std::span<const QStringView> cells, bool wide) {
    size_t size = varintSize(cells.size());
    for (QStringView cell : cells)
        size += varintSize(uint64_t(cell.size())) + size_t(cell.size()) * (wide ? 2 : 1);
    return size;
}

// Writes the row; in the narrow form it gives false, having written something unusable, as
// soon as a character does not fit in one byte.
bool writeEncoded(char* out, std::span<const QStringView> cells, bool wide) {
    out = writeVarint(out, cells.size());
    char16_t any = 0;
    for (QStringView cell : cells) {
        const auto length = size_t(cell.size());
        out = writeVarint(out, length);
        const char16_t* units = cell.utf16();
        if (wide) {
            std::memcpy(out, units, length * 2);
        } else {
            size_t i = 0;
#if defined(__SSE2__)
            // Eight characters at a time; what does not fit shows in the accumulated bits.
            __m128i seen = _mm_setzero_si128();
            // _mm_packus_epi16 clamps units above 255 to 255 in the bytes it writes, but seen
            // keeps their real bits, so the final check still catches them.
            for (; i + 8 <= length; i += 8) {
                const __m128i eight = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + i));
                seen = _mm_or_si128(seen, eight);
                _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i),
                                 _mm_packus_epi16(eight, eight));
            }
            // Folds the eight lanes into any, so that the scalar tail and the final test use a
            // single value.
            alignas(16) char16_t lanes[8];
            _mm_store_si128(reinterpret_cast<__m128i*>(lanes), seen);
            for (const char16_t lane : lanes)
                any |= lane;
#endif
            for (; i < length; ++i) {
                any |= units[i];
                out[i] = char(uint8_t(units[i]));
            }
        }
        out += length * (wide ? 2 : 1);
    }
    // any gathers every cell of the row, so one wide character anywhere fails the whole row. In
    // the wide form any stays 0, so the result is always true.
    return any <= 0xFF;
}

// length counts characters, not bytes, so the wide form copies 2 * length bytes as UTF-16.
QString decode(const char* data, size_t length, bool wide) {
    if (!wide)
        return QString::fromLatin1(data, qsizetype(length));
    QString text(qsizetype(length), Qt::Uninitialized);
    std::memcpy(text.data(), data, length * 2);
    return text;
}

} // namespace

PagedBuffer::~PagedBuffer() {
    release();
}

PagedBuffer::PagedBuffer(PagedBuffer&& other) noexcept
    : m_data(std::exchange(other.m_data, nullptr))
    , m_size(std::exchange(other.m_size, 0))
    , m_capacity(std::exchange(other.m_capacity, 0)) {}

PagedBuffer& PagedBuffer::operator=(PagedBuffer&& other) noexcept {
    if (this != &other) {
        release();
        m_data = std::exchange(other.m_data, nullptr);
        m_size = std::exchange(other.m_size, 0);
        m_capacity = std::exchange(other.m_capacity, 0);
    }
    return *this;
}

void PagedBuffer::release() {
    if (m_data)
        ::munmap(m_data, m_capacity);
    m_data = nullptr;
    m_size = m_capacity = 0;
}

void PagedBuffer::reserve(size_t capacity) {
    // mremap with MREMAP_MAYMOVE may move the mapping, so a pointer taken from data() before a
    // grow can be stale after it. On failure bad_alloc is thrown and the members are left
    // unchanged.
    capacity = (capacity + PageSize - 1) / PageSize * PageSize;
    void* memory = m_data ? ::mremap(m_data, m_capacity, capacity, MREMAP_MAYMOVE)
                          : ::mmap(nullptr, capacity, PROT_READ | PROT_WRITE,
                                   MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED)
        throw std::bad_alloc();
    m_data = static_cast<char*>(memory);
    m_capacity = capacity;
    // Only a hint; without huge pages the buffer works the same.
    if (capacity >= HugePageThreshold)
        ::madvise(m_data, m_capacity, MADV_HUGEPAGE);
}

char* PagedBuffer::grow(size_t count) {
    if (count > m_capacity - m_size)
        reserve(std::max({m_size + count, m_capacity * 2, MinimumCapacity}));
    char* start = m_data + m_size;
    m_size += count;
    return start;
}

size_t RowStore::rowBegin(qsizetype row) const {
    uint32_t begin;
    // memcpy reads the 4-byte offset without assuming it is aligned.
    std::memcpy(&begin, m_rowStart.data() + size_t(row) * 4, 4);
    return begin;
}

size_t RowStore::rowEnd(qsizetype row) const {
    // The last row ends where the byte buffer ends; every other row ends where the next row
    // begins.
    return row + 1 < m_rowCount ? rowBegin(row + 1) : m_bytes.size();
}

qsizetype RowStore::cellCount(qsizetype row) const {
    if (row < 0 || row >= m_rowCount)
        return 0;
    const char* in = m_bytes.data() + rowBegin(row);
    return qsizetype(readVarint(in));
}

QString RowStore::cell(qsizetype row, qsizetype column, qsizetype maxLength) const {
    if (row < 0 || row >= m_rowCount || column < 0)
        return {};
    const char* in = m_bytes.data() + rowBegin(row);
    const auto count = qsizetype(readVarint(in));
    if (column >= count)
        return {};
    const size_t unit = m_wide ? 2 : 1;
    // A cell is found by skipping the cells before it, so the cost grows with the column index.
    for (qsizetype skipped = 0; skipped < column; ++skipped)
        in += readVarint(in) * unit;
    size_t length = readVarint(in);
    if (maxLength >= 0)
        length = std::min(length, size_t(maxLength));
    return decode(in, length, m_wide);
}

QStringList RowStore::cells(qsizetype row) const {
    QStringList texts;
    const qsizetype count = cellCount(row);
    for (qsizetype column = 0; column < count; ++column)
        texts << cell(row, column);
    return texts;
}

bool RowStore::appendEncoded(std::span<const QStringView> cells) {
    const size_t size = encodedSize(cells, m_wide);
    const size_t begin = m_bytes.size();
    // Checking against MaxBytes before writing keeps every row offset within uint32_t.
    if (begin + size > MaxBytes)
        throwFull();
    // The row's bytes are written before its offset is added, and they are truncated away on
    // failure, so a rejected row leaves the store as it was.
    if (!writeEncoded(m_bytes.grow(size), cells, m_wide)) {
        m_bytes.truncate(begin);
        return false;
    }
    const auto start = uint32_t(begin);
    std::memcpy(m_rowStart.grow(4), &start, 4);
    ++m_rowCount;
    return true;
}

void RowStore::appendRow(std::span<const QStringView> cells) {
    // Narrowing and checking go in one pass; a character that needs two bytes undoes the row
    // and widens the store first.
    if (!appendEncoded(cells)) {
        widen();
        // In the wide form writeEncoded cannot fail, so this second append always stores the row.
        appendEncoded(cells);
    }
}

void RowStore::setCell(qsizetype row, qsizetype column, QStringView text) {
    if (row < 0 || row >= m_rowCount || column < 0)
        throw std::out_of_range("no such cell");
    // The row is decoded, edited and re-encoded whole. A column past the row's end is first padded
    // with empty cells.
    QStringList texts = cells(row);
    while (texts.size() <= column)
        texts << QString();
    texts[column] = text.toString();
    std::vector<QStringView> views(texts.cbegin(), texts.cend());
    // The store is widened before the offsets are read below, because widen rebuilds both buffers.
    if (!m_wide && !fitsLatin1(views))
        widen();

    const size_t begin = rowBegin(row);
    const size_t oldSize = rowEnd(row) - begin;
    const size_t newSize = encodedSize(views, m_wide);
    const size_t total = m_bytes.size();
    if (total - oldSize + newSize > MaxBytes)
        throwFull();
    const size_t tail = total - begin - oldSize;
    // The buffer is grown before base is taken, because growing may move the mapping. Example:
    // oldSize 10 and newSize 14 grows 4 bytes and shifts the tail 4 bytes to the right; when the
    // row shrinks, truncate drops the freed bytes instead.
    if (newSize > oldSize)
        m_bytes.grow(newSize - oldSize);
    char* base = m_bytes.data();
    std::memmove(base + begin + newSize, base + begin + oldSize, tail);
    m_bytes.truncate(begin + newSize + tail);
    writeEncoded(base + begin, views, m_wide);
    if (newSize != oldSize) {
        for (qsizetype later = row + 1; later < m_rowCount; ++later) {
            // The unsigned sum wraps back into range when the row shrinks, because the result is
            // always a valid offset.
            const auto moved = uint32_t(rowBegin(later) + newSize - oldSize);
            std::memcpy(m_rowStart.data() + size_t(later) * 4, &moved, 4);
        }
    }
}

void RowStore::reorder(std::span<const quint32> order) {
    // Fresh buffers are filled in the given order, and the old ones are released when they are
    // move-assigned over.
    PagedBuffer bytes;
    PagedBuffer starts;
    for (const quint32 row : order) {
        const size_t begin = rowBegin(row);
        const size_t size = rowEnd(row) - begin;
        const auto at = uint32_t(bytes.size());
        std::memcpy(bytes.grow(size), m_bytes.data() + begin, size);
        std::memcpy(starts.grow(4), &at, 4);
    }
    m_bytes = std::move(bytes);
    m_rowStart = std::move(starts);
    m_rowCount = qsizetype(order.size());
}

void RowStore::widen() {
    RowStore wide;
    wide.m_wide = true;
    for (qsizetype row = 0; row < m_rowCount; ++row) {
        const QStringList texts = cells(row);
        const std::vector<QStringView> views(texts.cbegin(), texts.cend());
        wide.appendEncoded(views); // wide rows always fit
    }
    *this = std::move(wide);
}

// An emptied store goes back to one-byte characters.
void RowStore::clear() {
    m_bytes.release();
    m_rowStart.release();
    m_rowCount = 0;
    m_wide = false;
}

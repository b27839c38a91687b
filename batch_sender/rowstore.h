#pragma once
// The recipient list's rows, kept compactly: a million imported lines must fit in a few bytes
// per byte of file and be stored about as fast as the file is read. Memory that is touched for
// the first time is what costs most, so every byte counts:
// - all rows lie back to back in one byte buffer, each row as its cell count and, per cell,
//   its length and its characters;
// - characters take one byte each while every character of the list is at most U+00FF (Latin-1,
//   which an ASCII file always is), and two bytes (UTF-16) once any is above; the switch
//   re-encodes the list once, so every text comes back exactly as it was given;
// - counts and lengths are variable-length numbers, one byte below 128;
// - one 32-bit offset per row finds it.

#include <QString>
#include <QStringList>
#include <QStringView>

#include <cstddef>
#include <cstdint>
#include <span>

// A growable byte buffer straight from the system's virtual memory, so that growing moves
// pages instead of copying them and large buffers can use huge pages.
class PagedBuffer {
public:
    PagedBuffer() = default;
    ~PagedBuffer();
    PagedBuffer(PagedBuffer&& other) noexcept;
    PagedBuffer& operator=(PagedBuffer&& other) noexcept;
    PagedBuffer(const PagedBuffer&) = delete;
    PagedBuffer& operator=(const PagedBuffer&) = delete;

    char* data() { return m_data; }
    const char* data() const { return m_data; }
    size_t size() const { return m_size; }
    // Appends count bytes, left unset, and returns where they start.
    char* grow(size_t count);
    void truncate(size_t size) { m_size = size < m_size ? size : m_size; }
    // Gives the memory back.
    void release();

private:
    void reserve(size_t capacity);
    char* m_data = nullptr;
    size_t m_size = 0;
    size_t m_capacity = 0;
};

// Rows of cell texts; a row may have any number of cells, also none.
class RowStore {
public:
    qsizetype rowCount() const { return m_rowCount; }
    qsizetype cellCount(qsizetype row) const;
    // The cell's text, empty for a cell the row does not have; at most maxLength characters
    // when maxLength is not negative.
    QString cell(qsizetype row, qsizetype column, qsizetype maxLength = -1) const;
    QStringList cells(qsizetype row) const;

    void appendRow(std::span<const QStringView> cells);
    // Cheap for the last row; other rows move everything after them.
    void setCell(qsizetype row, qsizetype column, QStringView text);
    // Rebuilds the store with its rows in this order (each row index once).
    void reorder(std::span<const quint32> order);
    void clear();

    // Bytes held for rows and their offsets; whether characters take two bytes.
    size_t bytesUsed() const { return m_bytes.size() + m_rowStart.size(); }
    bool isWide() const { return m_wide; }

private:
    size_t rowBegin(qsizetype row) const;
    size_t rowEnd(qsizetype row) const;
    // False, with nothing appended, when a narrow store meets a wide character.
    bool appendEncoded(std::span<const QStringView> cells);
    // Re-encodes every row with two-byte characters.
    void widen();

    PagedBuffer m_bytes;
    PagedBuffer m_rowStart; // uint32_t per row
    qsizetype m_rowCount = 0;
    bool m_wide = false;
};

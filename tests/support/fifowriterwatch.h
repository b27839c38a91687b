#pragma once
// For a test that hands a FIFO to code that must refuse it unread. Should that code ever block in
// opening the FIFO for reading, the watch opens and closes its writing end: the blocked open
// returns, the reader sees the end of the file, and the test fails instead of hanging.

#include <QFile>
#include <QString>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

class FifoWriterWatch {
public:
    // An empty path watches nothing.
    explicit FifoWriterWatch(const QString& fifo) {
        if (fifo.isEmpty())
            return;
        m_thread = std::thread([this, path = QFile::encodeName(fifo)] {
            while (!m_stop.load()) {
                // Succeeds only while a reader has the FIFO open, or waits in opening it.
                const int fd = ::open(path.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (fd >= 0)
                    ::close(fd);
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
    }
    ~FifoWriterWatch() {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    FifoWriterWatch(const FifoWriterWatch&) = delete;
    FifoWriterWatch& operator=(const FifoWriterWatch&) = delete;

private:
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

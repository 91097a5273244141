#pragma once
// FullDisk: a disk that fills under the test's files for as long as it lives.
#include <sys/resource.h>

namespace zelt::test {

// While it lives, no file of the test's process may grow past a size (what a full file
// system does to a write; 0: no file takes a byte), so the real SQLite meets a real
// "database or disk is full" or "disk I/O error"; its end is the space coming back.
// Processes started before it (the simulators) write on.
class FullDisk
{
public:
    explicit FullDisk(rlim_t bytes);
    ~FullDisk();
    FullDisk(const FullDisk &) = delete;
    FullDisk &operator=(const FullDisk &) = delete;

private:
    rlimit m_before{};
    void (*m_signal)(int) = nullptr;
};

} // namespace zelt::test

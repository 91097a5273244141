#include "FullDisk.h"

#include <csignal>

namespace zelt::test {

FullDisk::FullDisk(rlim_t bytes)
{
    getrlimit(RLIMIT_FSIZE, &m_before);
    // A write past the limit would end the process with SIGXFSZ; ignored, it fails with
    // EFBIG as a write to a full disk fails.
    m_signal = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = m_before;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
}

FullDisk::~FullDisk()
{
    setrlimit(RLIMIT_FSIZE, &m_before);
    std::signal(SIGXFSZ, m_signal);
}

} // namespace zelt::test

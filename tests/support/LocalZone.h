#pragma once
// LocalZone: a test's local time zone for as long as it lives.
#include <QByteArray>

namespace zelt::test {

// Sets the process's local time zone (TZ: an IANA name or a POSIX rule) and restores the
// one before when it goes, so that a test can put the local wall clock and UTC apart, or
// a night across a change of summer time, on a machine that keeps UTC.
class LocalZone
{
public:
    explicit LocalZone(const char *zone);
    ~LocalZone();
    LocalZone(const LocalZone &) = delete;
    LocalZone &operator=(const LocalZone &) = delete;

private:
    QByteArray m_before;
    bool m_hadZone = false;
};

} // namespace zelt::test

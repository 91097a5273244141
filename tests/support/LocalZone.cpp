/*
 * Changes TZ for the object's lifetime. tzset makes the C library reread it at both ends, and a
 * variable that was unset before is unset again.
 */
#include "LocalZone.h"

#include <QtGlobal>

#include <ctime>

namespace zelt::test {

LocalZone::LocalZone(const char *zone) : m_before(qgetenv("TZ")), m_hadZone(qEnvironmentVariableIsSet("TZ"))
{
    qputenv("TZ", zone);
    tzset();
}

LocalZone::~LocalZone()
{
    if (m_hadZone)
        qputenv("TZ", m_before);
    else
        qunsetenv("TZ");
    tzset();
}

} // namespace zelt::test

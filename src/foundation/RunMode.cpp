/*
 * Holds the process-wide start options, set once and read everywhere.
 */
#include "RunMode.h"

namespace zelt {

namespace {
RunOptions options;
} // namespace

const RunOptions &StartOptions()
{
    return options;
}

void SetStartOptions(const RunOptions &given)
{
    options = given;
}

} // namespace zelt

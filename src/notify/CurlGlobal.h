#pragma once
// CurlGlobal: the HTTP and mail library's start, once per process.
namespace zelt {

// Initialises the HTTP and mail library once for the process before its first use.
void EnsureCurlInitialised();

} // namespace zelt

// Shared by the link-time stand-ins of both platforms.
#pragma once

#include <atomic>
#include <cstdlib>

// True on the call whose 1-based number the environment variable names;
// Calls counts the calls made so far, from any thread.
inline bool IsFailingCall(const char* Variable, std::atomic<long>* Calls) {
  const char* Setting = std::getenv(Variable);
  return Calls->fetch_add(1) + 1 == (Setting != nullptr ? std::atol(Setting) : 0);
}

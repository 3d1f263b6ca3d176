#pragma once

#include <cstdlib>

#if defined(_WIN32)
// MinGW has no setenv; _putenv_s changes what a child process inherits too.
inline int setenv (const char* name, const char* value, int) { return _putenv_s (name, value); }
inline int unsetenv (const char* name) { return _putenv_s (name, ""); }
#endif

#pragma once

#include <csignal>
#include <sys/resource.h>

/** Lowers the size of file this process may write, as a full disk would: a write past it comes
    up short or fails (the signal that would kill the process is ignored meanwhile). Put back on
    destruction. Tests run as root, and a real full disk cannot be had without mounting one. */
class FileSizeLimit
{
public:
    explicit FileSizeLimit (rlim_t bytes)
    {
        getrlimit (RLIMIT_FSIZE, &saved);
        previousHandler = std::signal (SIGXFSZ, SIG_IGN);
        const rlimit lower { bytes, saved.rlim_max };
        setrlimit (RLIMIT_FSIZE, &lower);
    }

    ~FileSizeLimit()
    {
        setrlimit (RLIMIT_FSIZE, &saved);
        std::signal (SIGXFSZ, previousHandler);
    }

private:
    rlimit saved {};
    void (*previousHandler) (int) = nullptr;
};

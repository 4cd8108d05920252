// A library with nothing but a constructor: as it is loaded it appends a line to the file that
// TAVRA_TEST_CONSTRUCTOR_MARK names, so that a test sees whether a library's code ran in its process.

#include <cstdlib>

#include <fcntl.h>
#include <unistd.h>

__attribute__ ((constructor)) static void markLoaded()
{
    const char* path = std::getenv ("TAVRA_TEST_CONSTRUCTOR_MARK");

    if (path == nullptr)
        return;

    const auto fd = ::open (path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);

    if (fd >= 0)
    {
        [[maybe_unused]] const auto written = ::write (fd, "loaded\n", 7);
        ::close (fd);
    }
}

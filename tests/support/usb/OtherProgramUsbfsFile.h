#pragma once

#include <sys/ioctl.h>
#include <linux/usbdevice_fs.h>

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace tavra::test
{
    /** Another program's open file of a usbfs node (on the emulated bus under umockdev's preload): what it
        claims is held against every other file, as usbfs keeps claims per file, until it closes. */
    class OtherProgramUsbfsFile
    {
    public:
        explicit OtherProgramUsbfsFile (const std::string& devnode) : fd (::open (devnode.c_str(), O_RDWR | O_CLOEXEC)) {}
        ~OtherProgramUsbfsFile()               { close(); }

        OtherProgramUsbfsFile (const OtherProgramUsbfsFile&) = delete;
        OtherProgramUsbfsFile& operator= (const OtherProgramUsbfsFile&) = delete;

        bool isOpen() const noexcept            { return fd >= 0; }

        /** USBDEVFS_CLAIMINTERFACE: 0, or the errno usbfs refused it with. */
        int claim (unsigned int interfaceNumber)
        {
            return ::ioctl (fd, USBDEVFS_CLAIMINTERFACE, &interfaceNumber) == 0 ? 0 : errno;
        }

        /** USBDEVFS_RELEASEINTERFACE: 0, or the errno usbfs refused it with. */
        int release (unsigned int interfaceNumber)
        {
            return ::ioctl (fd, USBDEVFS_RELEASEINTERFACE, &interfaceNumber) == 0 ? 0 : errno;
        }

        void close()
        {
            if (fd >= 0)
                ::close (fd);

            fd = -1;
        }

    private:
        int fd = -1;
    };
}

#pragma once

#include <cstdint>
#include <string>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace usbaudiosim
{
    /** A number the owner of the simulated devices raises whenever anything a read of a control may
        answer could have changed, kept in a small file beside the machine's socket that its programs
        map read-only. While it stands, a program may answer a read it made before from that reply
        (RepeatedReadCache): polling an idle device then costs no round trip to the owner.
    */
    class SharedStateVersion
    {
    public:
        SharedStateVersion() = default;
        ~SharedStateVersion() { close(); }

        SharedStateVersion (const SharedStateVersion&) = delete;
        SharedStateVersion& operator= (const SharedStateVersion&) = delete;

        static std::string pathFor (const std::string& socketPath)     { return socketPath + ".version"; }

        /** The owner's side: a new file (replacing any left behind), readable by this user only. */
        bool create (const std::string& socketPath)
        {
            close();
            const auto file = pathFor (socketPath);
            ::unlink (file.c_str());
            const int fd = ::open (file.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);

            if (fd < 0)
                return false;

            if (::ftruncate (fd, pageSize) == 0)
                map (fd, PROT_READ | PROT_WRITE);

            ::close (fd);

            if (page != nullptr)
                path = file;
            else
                ::unlink (file.c_str());

            return page != nullptr;
        }

        /** A program's side: maps the owner's file read-only; false when there is none. */
        bool open (const std::string& socketPath)
        {
            close();
            const int fd = ::open (pathFor (socketPath).c_str(), O_RDONLY | O_CLOEXEC);
            struct stat info {};

            if (fd < 0)
                return false;

            if (::fstat (fd, &info) == 0 && info.st_size >= (off_t) pageSize)
                map (fd, PROT_READ);

            ::close (fd);
            return page != nullptr;
        }

        /** Unmaps; the owner also removes the file, unless it may now be another owner's. */
        void close (bool removeFile = true)
        {
            if (page != nullptr)
                ::munmap (page, pageSize);

            if (! path.empty() && removeFile)
                ::unlink (path.c_str());

            page = nullptr;
            path.clear();
        }

        bool isOpen() const noexcept                { return page != nullptr; }
        uint64_t load() const noexcept              { return __atomic_load_n (page, __ATOMIC_ACQUIRE); }
        void store (uint64_t value) noexcept        { __atomic_store_n (page, value, __ATOMIC_RELEASE); }

    private:
        static constexpr size_t pageSize = 4096;

        void map (int fd, int protection)
        {
            auto* mapped = ::mmap (nullptr, pageSize, protection, MAP_SHARED, fd, 0);
            page = mapped != MAP_FAILED ? static_cast<uint64_t*> (mapped) : nullptr;
        }

        uint64_t* page = nullptr;
        std::string path;   // the owner's file, removed on close
    };
}

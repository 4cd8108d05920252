#pragma once

#include <string>

#include <dlfcn.h>

namespace usbaudiosim
{
    /** The folder of the file this code was loaded from: the driver library, or usbaudio-simd. */
    inline std::string folderOfThisModule()
    {
        Dl_info info {};

        if (::dladdr (reinterpret_cast<void*> (&folderOfThisModule), &info) == 0 || info.dli_fname == nullptr)
            return {};

        const std::string path (info.dli_fname);
        const auto slash = path.rfind ('/');
        return slash == std::string::npos ? std::string (".") : path.substr (0, slash);
    }
}

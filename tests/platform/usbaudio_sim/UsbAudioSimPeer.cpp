// usbaudio-sim-peer: a program that loads the simulated driver library as the device server or the
// firmware updater does, for tests that need a second program beside themselves. It reads one command a
// line on standard input and answers each with one line on standard output:
//
//   count                                         enumerates; "<status> <devices>"
//   open <index>                                  "<status> <handle>"
//   id <handle>                                   "<status> <instance id>"
//   get <handle> <entity> <selector> <channel> <length>   GET CUR: "<status> <hex bytes>"
//   mem <handle> <entity> <address> <length>               GET MEM: "<status> <hex bytes>"
//   set <handle> <entity> <selector> <channel> <hex>      SET CUR: "<status>"
//   watch                                         registers a plug-and-play event: "<status>"
//   wait-plug                                     waits for the event (up to 30 s): "<signals>", or "timeout"
//   ctl <command ...>                             a control command through the library: "ok|refused <reply, lines joined by |>"
//
//   usbaudio-sim-peer <library>

#include "platform/usbaudio/TUsbAudioApi.h"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>

#include <dlfcn.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace
{
    // Set once by main before the first command is read, then used by each resolve call. It is not
    // closed, so handles and the event registration last from one command to the next until the
    // program exits.
    void* library = nullptr;

    // Looks the name up in the loaded library at each call. Function is a plain function type,
    // mostly taken with decltype from the API header, so the header gives the signature while
    // nothing is linked against the driver. The library must export the name that is asked for.
    template <typename Function>
    Function* resolve (const char* name)
    {
        return reinterpret_cast<Function*> (::dlsym (library, name));
    }

    std::string hex (const uint8_t* bytes, uint32_t size)
    {
        std::string text;
        // Two hex digits and the terminating zero that snprintf adds.
        char pair[3];

        for (uint32_t i = 0; i < size; ++i)
        {
            std::snprintf (pair, sizeof (pair), "%02x", bytes[i]);
            text += pair;
        }

        return text;
    }

    // Runs one command line and returns its answer without the line end. The event descriptor
    // belongs to the caller, because "watch" creates it in one call and "wait-plug" needs it in a
    // later one.
    std::string run (const std::string& line, int& event)
    {
        std::istringstream words (line);
        std::string command;
        words >> command;
        // Read as unsigned and narrowed at the call: extracting straight into a uint8_t would take
        // one character, not a number. Words missing from the line leave zeros.
        unsigned handle = 0, entity = 0, selector = 0, channel = 0, length = 0, address = 0;

        if (command == "count")
        {
            // The enumeration is a statement of its own because it must run before the count is
            // asked for, and the operands of + have no fixed order of evaluation.
            const auto status = resolve<decltype (TUSBAUDIO_EnumerateDevices)> ("TUSBAUDIO_EnumerateDevices")();
            return std::to_string (status) + " " + std::to_string (resolve<decltype (TUSBAUDIO_GetDeviceCount)> ("TUSBAUDIO_GetDeviceCount")());
        }

        if (command == "open")
        {
            unsigned index = 0;
            words >> index;
            TUsbAudioHandle opened = 0;
            const auto status = resolve<decltype (TUSBAUDIO_OpenDeviceByIndex)> ("TUSBAUDIO_OpenDeviceByIndex") (index, &opened);
            return std::to_string (status) + " " + std::to_string (opened);
        }

        if (command == "id")
        {
            words >> handle;
            // Zeroed, so that the loop below finds an end at once when the call fails without
            // writing any text.
            char16_t text[512] {};
            const auto status = resolve<decltype (TUSBAUDIO_GetDeviceInstanceIdString)> ("TUSBAUDIO_GetDeviceInstanceIdString") (handle, text, 512);
            std::string id;

            for (const char16_t* c = text; *c != 0; ++c)
                id += (char) *c;

            return std::to_string (status) + " " + id;
        }

        if (command == "get")
        {
            words >> handle >> entity >> selector >> channel >> length;
            // The reply holds 256 bytes, so a longer length is cut to that before the driver sees
            // it.
            uint8_t reply[256] {};
            uint32_t transferred = 0;
            const auto status = resolve<decltype (TUSBAUDIO_AudioControlRequestGet)> ("TUSBAUDIO_AudioControlRequestGet")
                                    (handle, (uint8_t) entity, TUSBAUDIO_REQUEST_CUR, (uint8_t) selector, (uint8_t) channel,
                                     reply, std::min (length, 256u), &transferred, 1000);
            return std::to_string (status) + " " + hex (reply, transferred);
        }

        if (command == "mem")
        {
            words >> handle >> entity >> address >> length;
            uint8_t reply[256] {};
            uint32_t transferred = 0;
            // A memory request carries its 16-bit address in the places of selector and channel,
            // high byte first: address 291 (0x0123) goes out as 0x01 and 0x23.
            const auto status = resolve<decltype (TUSBAUDIO_AudioControlRequestGet)> ("TUSBAUDIO_AudioControlRequestGet")
                                    (handle, (uint8_t) entity, TUSBAUDIO_REQUEST_MEM, (uint8_t) (address >> 8), (uint8_t) address,
                                     reply, std::min (length, 256u), &transferred, 1000);
            return std::to_string (status) + " " + hex (reply, transferred);
        }

        if (command == "set")
        {
            std::string text;
            words >> handle >> entity >> selector >> channel >> text;
            uint8_t data[128] {};
            uint32_t size = 0;

            // Takes whole pairs of digits, up to 128 bytes: "00fb" gives 0x00 and 0xfb, and the
            // loop stops at size 2 because 5 < 4 is false. The text must be hex digits, as
            // std::stoul throws on a pair it can't start to read.
            for (; size < 128 && 2 * size + 1 < text.size(); ++size)
                data[size] = (uint8_t) std::stoul (text.substr (2 * size, 2), nullptr, 16);

            uint32_t transferred = 0;
            return std::to_string (resolve<decltype (TUSBAUDIO_AudioControlRequestSet)> ("TUSBAUDIO_AudioControlRequestSet")
                                       (handle, (uint8_t) entity, TUSBAUDIO_REQUEST_CUR, (uint8_t) selector, (uint8_t) channel,
                                        data, size, &transferred, 1000));
        }

        if (command == "watch")
        {
            event = ::eventfd (0, EFD_CLOEXEC);
            return std::to_string (resolve<decltype (TUSBAUDIO_RegisterPnpNotification)> ("TUSBAUDIO_RegisterPnpNotification")
                                       (event, event, nullptr, 0, 0));
        }

        if (command == "wait-plug")
        {
            pollfd waiting { event, POLLIN, 0 };
            uint64_t signals = 0;

            // Without an earlier "watch" the descriptor is -1 and the answer comes at once; poll
            // ignores negative descriptors and would sit out the 30 seconds. The read returns the
            // signals added up since the last read and sets the counter back to zero, so two plugs
            // before it answer "2".
            if (event < 0 || ::poll (&waiting, 1, 30000) != 1 || ::read (event, &signals, sizeof (signals)) != (ssize_t) sizeof (signals))
                return "timeout";

            return std::to_string (signals);
        }

        if (command == "ctl")
        {
            using Execute = int (const char*, char**);
            using Free = void (char*);
            char* reply = nullptr;
            const auto ok = resolve<Execute> ("usbaudiosim_execute") (line.substr (4).c_str(), &reply) == 0;
            // Copied before the library frees its buffer on the next line; a null reply becomes an
            // empty text.
            std::string text (reply != nullptr ? reply : "");
            resolve<Free> ("usbaudiosim_free") (reply);

            // Line ends at the back go first, or they would turn into trailing bars below:
            // "a\nb\n" becomes "a|b".
            while (! text.empty() && text.back() == '\n')
                text.pop_back();

            for (auto& c : text)
                c = c == '\n' ? '|' : c;

            return (ok ? "ok " : "refused ") + text;
        }

        return "unknown command";
    }
}

int main (int argc, char** argv)
{
    // The argument count is tested first, so argv[1] is read only when it is there. RTLD_NOW makes
    // an unresolved symbol fail here and not in the middle of a command.
    if (argc != 2 || (library = ::dlopen (argv[1], RTLD_NOW | RTLD_LOCAL)) == nullptr)
    {
        std::fprintf (stderr, "usage: usbaudio-sim-peer <driver library>\n");
        return 2;
    }

    int event = -1;

    // std::endl flushes each answer: a test that talks over a pipe waits for it before it sends
    // the next command. The end of the input ends the program.
    for (std::string line; std::getline (std::cin, line);)
        std::cout << run (line, event) << std::endl;

    return 0;
}

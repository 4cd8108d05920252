#pragma once

#include "platform/eucon/EuConApi.h"

#include <juce_core/juce_core.h>

#include <memory>

namespace tavra::platform
{
    /** The EuCon client library, bound at run time by export name.

        Either every export was found, or the binding is inert: then every call fails without effect
        (handles come back null, results are nonzero, outputs are left as they were). Which library is
        bound is a process-wide choice made on the message thread while no surface object exists; the
        bound functions may then be called from any thread.
    */
    class EuConLibrary
    {
    public:
        /** The environment variable naming the library's path; unset or empty means no library. */
        static constexpr const char* pathSetting = "TAVRA_EUCON_LIBRARY";

        /** The result of every call of an inert binding. */
        static constexpr int callFailed = -1;

        ~EuConLibrary();

        /** Binds the library at the path (an empty text: none) and makes it the current binding. A
            binding that fails is inert and says so in one log line, the path in it cleaned of control
            characters.

            A library runs code as this user as it loads: only a regular file that nobody but this user
            or root could have written is loaded (owned by one of them, in a folder only they can write,
            below folders nobody else can rename it out of; links followed first). The checks open
            nothing, so a FIFO at the path is refused without waiting.
        */
        static void bind (const juce::String& libraryPath);

        /** Binds the library the setting names. */
        static void bindFromSetting();

        /** Drops the current binding (the library is closed); the current binding is then inert. */
        static void unbind();

        /** The current binding: an inert one until something was bound. */
        static const EuConLibrary& get();

        bool isBound() const noexcept    { return functions != nullptr; }

       #define TAVRA_EUCON_DECLARE_CALL(result, name, parameters, arguments) result name parameters const;
        TAVRA_EUCON_EXPORTS (TAVRA_EUCON_DECLARE_CALL)
       #undef TAVRA_EUCON_DECLARE_CALL

    private:
        struct Functions;

        EuConLibrary();

        juce::DynamicLibrary library;
        std::unique_ptr<Functions> functions;

        JUCE_DECLARE_NON_COPYABLE (EuConLibrary)
    };
}

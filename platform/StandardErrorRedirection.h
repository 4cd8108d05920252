#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace tavra::platform
{
    /** Sends the process's standard error to a file (truncated) for as long as the object lives; the
        previous standard error comes back when it is destroyed. Failures leave standard error as it was.
    */
    class StandardErrorRedirection
    {
    public:
        explicit StandardErrorRedirection (const juce::File& file);
        ~StandardErrorRedirection();

        bool isActive() const noexcept;

    private:
        struct Impl;
        std::unique_ptr<Impl> impl;

        JUCE_DECLARE_NON_COPYABLE (StandardErrorRedirection)
    };
}

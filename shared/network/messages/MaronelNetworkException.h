#pragma once

#include <juce_core/juce_core.h>

#include <exception>

namespace maronel::network
{
    /** The failure of a field codec: a reader that ran out of received bytes, or a writer that ran
        out of buffer. The network library throws it and catches it where a message is handled.
    */
    class MaronelNetworkException : public std::exception
    {
    public:
        explicit MaronelNetworkException (const juce::String& messageText)
            : message (messageText), utf8 (messageText.toStdString())
        {
        }

        const juce::String& getMessage() const noexcept     { return message; }
        const char* what() const noexcept override          { return utf8.c_str(); }

        static constexpr const char* notEnoughData = "stream has not enough data to read";
        static constexpr const char* notEnoughRoom = "stream too small for writing data";

    private:
        juce::String message;
        std::string utf8;
    };
}

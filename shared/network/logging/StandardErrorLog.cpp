/*
 * Bounds what a program's standard error can put on disk, in two stages. A line is given a kind
 * and cut to length, then handed to the repeat counter, which passes the lines and summaries to be
 * written back through a callback. The callback appends them until the size limit is reached; from
 * then on lines only raise a count, which the destructor writes out.
 */
#include "shared/network/logging/StandardErrorLog.h"

#include "shared/network/logging/MaronelLogger.h"

namespace shared
{
    // The callback captures this and uses the file, the mutex and the counters, so lines must stay
    // declared after them: they are then built before it.
    StandardErrorLog::StandardErrorLog (const juce::File& fileToUse, juce::int64 maximum)
        : file (fileToUse, ! tavra::platform::AppendOnlyFile::isInUse (fileToUse)), // another run of the program may still write it
          maximumSize (maximum),
          lines (std::make_unique<RepeatedLineLog> (maxKinds, "other lines of standard error",
                                                    [] (const juce::String& kind, int repeats)
                                                    { return "... " + juce::String (repeats) + " more lines like \"" + kind + "\" in the last minute"; },
                                                    [this] (const juce::String& line) { append (line); }))
    {
    }

    StandardErrorLog::~StandardErrorLog()
    {
        // The summaries still owed come first, then what the cap left out.
        lines.reset();
        // Locked only after the reset, because summaries written during it go through append,
        // which takes this same non-recursive mutex.
        const std::scoped_lock sl (lock);

        if (numLeftOut > 0)
        {
            const auto note = (juce::String (numLeftOut) + " more lines of standard error left out: the file was full\n").toStdString();
            file.append (note.data(), note.size());
        }
    }

    juce::String StandardErrorLog::getProblem() const
    {
        return file.isOpen() ? juce::String() : "the standard-error log " + file.getFile().getFullPathName() + " " + file.getProblem();
    }

    void StandardErrorLog::write (const juce::String& line)
    {
        lines->write (kindOf (line), MaronelLogger::limitLine (line));
    }

    void StandardErrorLog::append (const juce::String& line)
    {
        const auto text = (line + "\n").toStdString();
        const std::scoped_lock sl (lock);

        if (full)
        {
            ++numLeftOut;
            return;
        }

        // The newline counts too. With a maximum of 100 and 90 bytes written, a line of 9 ASCII
        // characters still fits; one of 10 would make 101 and closes the file for good, even to
        // shorter lines.
        if (size + (juce::int64) text.size() > maximumSize)
        {
            full = true;
            ++numLeftOut;
            const auto note = "Standard error is full (" + std::to_string (maximumSize) + " bytes): later lines are counted, not written\n";
            file.append (note.data(), note.size());
            return;
        }

        file.append (text.data(), text.size());
        size += (juce::int64) text.size();
    }

    juce::String StandardErrorLog::kindOf (const juce::String& line)
    {
        auto text = line.trim();

        // "2026-12-26 10:00:00 " as the renderer link's loggers begin their lines.
        if (text.length() > 20 && text.substring (0, 19).containsOnly ("0123456789-: ") && text[4] == '-' && text[13] == ':')
            text = text.substring (20);

        text = text.upToFirstOccurrenceOf (": ", false, false).substring (0, 120);
        juce::String kind;
        bool inNumber = false;

        // A run of digits becomes a single #, so "read 12 of 345 bytes: timeout" has the kind
        // "read # of # bytes", whatever the two numbers are.
        for (auto p = text.getCharPointer(); ! p.isEmpty();)
        {
            const auto c = p.getAndAdvance();
            const auto isDigit = c >= '0' && c <= '9';

            if (! isDigit)
                kind += juce::String::charToString (c);
            else if (! inNumber)
                kind += "#";

            inNumber = isDigit;
        }

        return kind;
    }
}

/*
 * Keeps running totals of the blocks, bytes and work that are on their way to their handlers. take
 * raises all three and returns a Place whose deleter calls giveBack with the same amounts, which
 * lowers them and signals the event behind waitForChange. One lock guards the totals, so hasRoom
 * compares values that belong together.
 */
#include "shared/network/tcp/ReceiveWindow.h"

namespace maronel::network
{
    ReceiveWindow::ReceiveWindow (int blocks, size_t bytes, size_t maximumWorkToWait)
        : maximumBlocks (blocks), maximumBytes (bytes), maximumWork (maximumWorkToWait)
    {
    }

    ReceiveWindow::Place ReceiveWindow::take (size_t size, size_t blockWork)
    {
        {
            const juce::ScopedLock sl (lock);
            ++numBlocks;
            numBytes += size;
            work += blockWork;
        }

        // Points at the window without owning it; its deleter is what gives the place back.
        return Place (static_cast<const void*> (this), [window = shared_from_this(), size, blockWork] (const void*)
                      { window->giveBack (size, blockWork); });
    }

    void ReceiveWindow::giveBack (size_t size, size_t blockWork)
    {
        {
            const juce::ScopedLock sl (lock);
            --numBlocks;
            numBytes -= size;
            work -= blockWork;
        }

        changed.signal();
    }

    bool ReceiveWindow::hasRoom() const
    {
        const juce::ScopedLock sl (lock);
        // With the default shares, 999 units of work still leave room; a block of 5000 then makes
        // 5999, and room returns only below 1000.
        return numBlocks < maximumBlocks && numBytes < maximumBytes && work < maximumWork;
    }

    // Returning does not mean there is room, since a time-out or wake() also ends the wait: ask
    // hasRoom again.
    void ReceiveWindow::waitForChange (int timeoutMilliseconds)
    {
        changed.wait ((double) timeoutMilliseconds);
    }

    void ReceiveWindow::wake()
    {
        changed.signal();
    }

    int ReceiveWindow::getNumBlocks() const
    {
        const juce::ScopedLock sl (lock);
        return numBlocks;
    }

    size_t ReceiveWindow::getNumBytes() const
    {
        const juce::ScopedLock sl (lock);
        return numBytes;
    }

    size_t ReceiveWindow::getWork() const
    {
        const juce::ScopedLock sl (lock);
        return work;
    }
}

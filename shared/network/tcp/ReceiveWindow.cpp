#include "shared/network/tcp/ReceiveWindow.h"

namespace maronel::network
{
    ReceiveWindow::ReceiveWindow (int blocks, size_t bytes)
        : maximumBlocks (blocks), maximumBytes (bytes)
    {
    }

    ReceiveWindow::Place ReceiveWindow::take (size_t size)
    {
        {
            const juce::ScopedLock sl (lock);
            ++numBlocks;
            numBytes += size;
        }

        // Points at the window without owning it; its deleter is what gives the place back.
        return Place (static_cast<const void*> (this), [window = shared_from_this(), size] (const void*) { window->giveBack (size); });
    }

    void ReceiveWindow::giveBack (size_t size)
    {
        {
            const juce::ScopedLock sl (lock);
            --numBlocks;
            numBytes -= size;
        }

        changed.signal();
    }

    bool ReceiveWindow::hasRoom() const
    {
        const juce::ScopedLock sl (lock);
        return numBlocks < maximumBlocks && numBytes < maximumBytes;
    }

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
}

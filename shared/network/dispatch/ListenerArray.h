#pragma once

#include <algorithm>
#include <vector>

namespace maronel::network
{
    /** A list of listener pointers without duplicates, called in the order they were added. A
        listener removed during a call is not called afterwards; one added during a call is called
        from the next call on.
    */
    template <typename ListenerType>
    class ListenerArray
    {
    public:
        void add (ListenerType* listener)
        {
            if (listener != nullptr && ! contains (listener))
                listeners.push_back (listener);
        }

        void remove (ListenerType* listener)
        {
            listeners.erase (std::remove (listeners.begin(), listeners.end(), listener), listeners.end());
        }

        bool contains (ListenerType* listener) const
        {
            return std::find (listeners.begin(), listeners.end(), listener) != listeners.end();
        }

        template <typename Callback>
        void call (Callback&& callback)
        {
            const auto snapshot = listeners;

            for (auto* listener : snapshot)
                if (contains (listener))
                    callback (*listener);
        }

    private:
        std::vector<ListenerType*> listeners;
    };
}

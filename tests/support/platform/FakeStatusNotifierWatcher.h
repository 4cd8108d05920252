#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

struct DBusConnection;
struct DBusMessage;

namespace tavra::test
{
    /** The desktop's side of status-notifier tray icons on a test bus: owns the watcher's name, notes the
        items that register and calls on them as a tray host does. Calls from the test wait for the
        item's answer (up to the test wait limit) on a connection of their own; registrations are served
        on a thread of the watcher's.
    */
    class FakeStatusNotifierWatcher
    {
    public:
        static constexpr const char* itemInterface = "org.kde.StatusNotifierItem";

        explicit FakeStatusNotifierWatcher (const std::string& busAddress);
        ~FakeStatusNotifierWatcher();

        /** True once the watcher owns its name on the bus. */
        bool isRunning() const noexcept    { return running; }

        /** The bus names the items registered with, one entry per registration. */
        std::vector<std::string> getRegisteredItems() const;

        /** How many signals of this name (NewIcon, NewToolTip) items sent. */
        int getSignalCount (const std::string& member) const;

        /** Calls a method on an item's /StatusNotifierItem with the arguments as D-Bus types (int32 or
            string): the error's name, empty on success.
        */
        using Argument = std::variant<int32_t, std::string>;
        std::string call (const std::string& item, const std::string& interface, const std::string& method,
                          const std::vector<Argument>& arguments = {});

        std::string activate (const std::string& item, int x, int y)       { return call (item, itemInterface, "Activate", { x, y }); }
        std::string contextMenu (const std::string& item, int x, int y)    { return call (item, itemInterface, "ContextMenu", { x, y }); }

        /** Sends Activate without waiting for the answer. */
        void postActivate (const std::string& item, int x, int y);

        /** A property (Properties.Get) as text: strings and object paths as they are, booleans as
            "true"/"false"; nothing when the item answers with an error or another type.
        */
        std::optional<std::string> getTextProperty (const std::string& item, const std::string& name);

        struct Pixmap
        {
            int width = 0, height = 0;
            std::vector<uint8_t> argb;
        };

        /** IconPixmap as Properties.GetAll gives it; nothing when GetAll fails or lacks it. */
        std::optional<std::vector<Pixmap>> getIconPixmapsFromGetAll (const std::string& item);

    private:
        void serve();
        void handle (DBusMessage* message);

        DBusConnection* watcherConnection = nullptr;   // the serving thread's
        DBusConnection* clientConnection = nullptr;    // the caller's
        std::atomic<bool> running { false }, stopping { false };
        std::thread thread;

        mutable std::mutex lock;
        std::vector<std::string> registeredItems;
        std::map<std::string, int> signalCounts;
    };
}

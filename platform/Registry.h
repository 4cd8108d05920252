#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace tavra::platform
{
    /** The few system-registry values the programs read, kept in a text file.

        The file uses the layout of a registry export: a key line in brackets, then its values;
        "@" is a key's default value.

            [HKEY_CLASSES_ROOT\CLSID\{0A1B0001-...}\InprocServer32]
            @="/opt/Maronel/lib/libdriver.so"
            "ThreadingModel"="Both"
            "Path"=expand:"%ProgramFiles%\Maronel"
            "Count"=dword:00000010

        Key paths and value names match in any letter case, as the registry's do. Inside quotes,
        \\ is a backslash and \" a quote. Lines starting with ";" are comments.

        Where the file lives is a setting: setFile(), else $TAVRA_REGISTRY_FILE, else "registry.reg"
        next to the running program when it exists, else /etc/tavra/registry.reg.
    */
    class Registry
    {
    public:
        enum class Root
        {
            classesRoot,    // HKEY_CLASSES_ROOT
            currentUser,    // HKEY_CURRENT_USER
            localMachine,   // HKEY_LOCAL_MACHINE
            users           // HKEY_USERS
        };

        enum class ValueType
        {
            string,
            expandString,
            dword,
            other
        };

        struct Value
        {
            ValueType type = ValueType::string;
            juce::String text;  // the text of string values, the decimal number of dwords
        };

        /** A value of any type; none when the file, the key or the value is missing. An empty
            value name reads the key's default value.
        */
        static std::optional<Value> readValue (Root root, const juce::String& keyPath, const juce::String& valueName);

        /** A string value (plain or expandable, not expanded); empty when missing or of another type. */
        static juce::String readString (Root root, const juce::String& keyPath, const juce::String& valueName);

        /** Points every later read at this file; an empty File returns to the default location. */
        static void setFile (const juce::File& file);

        /** The file reads go to now. */
        static juce::File getFile();

        /** The name of a root as a key line writes it, e.g. "HKEY_CLASSES_ROOT". */
        static juce::String getRootName (Root root);
    };
}

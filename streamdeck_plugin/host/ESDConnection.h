#pragma once

#include <juce_core/juce_core.h>

/** What the plug-in sends to the Stream Deck host: each operation is one JSON object
    {"event", "context", "payload"} handed to sendMessage. No reply is awaited.

    ESDConnectionManager sends over the host's WebSocket; the tests record what would be sent.
    Safe to call from any thread when sendMessage is.
*/
class ESDConnection
{
public:
    virtual ~ESDConnection() = default;

    /** Sends one message; a message that cannot be sent (no connection) is dropped. */
    virtual void sendMessage (const juce::var& message) = 0;

    /** Bytes handed to sendMessage that have not gone out to the host yet. */
    virtual size_t getUnsentBytes() const  { return 0; }

    void getSettings (const juce::String& context);
    void setState (const juce::String& context, int state);
    /** image: a data URL or a path inside the package; state < 0 sets it for every state. */
    void setImage (const juce::String& context, const juce::String& image, int state = -1);
    /** "setImage" without an image: the host shows the package's pictures of the manifest again. */
    void resetImage (const juce::String& context);
    /** payload: members naming items of the dial layout ("image", "header", "background"). */
    void setFeedback (const juce::String& context, const juce::var& payload);
    void showAlert (const juce::String& context);
    void sendToPropertyInspector (const juce::String& context, const juce::String& action, const juce::var& payload);
    void logMessage (const juce::String& text);

    /** The JSON text of a message as it goes on the wire. */
    static juce::String toJsonText (const juce::var& message);

    /** {"event": event, "context": context} with the payload when it is not void. */
    static juce::var makeMessage (const juce::String& event, const juce::String& context, const juce::var& payload = {});
};

#pragma once

#include "device_server/soundid/SoundIdProfileImportHandler.h"
#include "device_server/soundid/messages/TavraSoundIdBaseMessage.h"
#include "device_server/soundid/server/Server.h"
#include "shared/network/dispatch/MessageThreadTimer.h"
#include "shared/model/devices/CommandManager.h"
#include "shared/network/controller/NetworkController.h"
#include "shared/network/logging/ConnectionLineLog.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

/** The device server's side of the SoundID link: answers SoundID Reference on the SoundID listener
    (measurement set-up, speaker gains, connected devices, export aborted, profiles) and talks to the
    control programs over the device server's own controller (messages 108-112): passes SoundID's events
    on, asks whether and where to import a profile, and imports it (SoundIdProfileImportHandler).

    One question at a time: a prompt carries a token and is answered once by a control program (a
    node announced as one) that was connected when it was asked. Our control program sends the token
    back; a peer that leaves it out answers the question open when its answer arrives. Later answers,
    answers naming another question and unsolicited ones are logged with why and change nothing.
    Every profile SoundID Reference sends ends with one final status: imported (0), declined (4), or
    not imported (4) when it failed, was refused while another was written or its question was
    replaced by a newer one. One import at a
    time: a profile that arrives while one is being written is refused and the user told why. SoundID
    Reference hears "imported" only once the device has saved the profile; an import the device does
    not finish (or refuses) is reported as failed, to SoundID Reference and to the user.

    A question still open (an import's or the measurement mode's) is put to every control program
    that connects; when none that can answer it (TAVRA Control; the Stream Deck plug-in, a control
    program too, shows no questions) has been there for unattendedQuestionLimitMs it ends: the profile
    as not imported, the measurement mode as declined. The wait is logged once, with whom it waits for. Texts from SoundID Reference are cleaned before they
    are shown or logged.

    Message thread only.
*/
class SoundIdManager : private juce::ValueTree::Listener,
                       private maronel::network::INodeStateManager::Listener,
                       private maronel::network::MessageThreadTimer
{
public:
    struct Settings
    {
        juce::MemoryBlock payloadKey;                   // decrypts message 113 and encrypted SoundID files
        std::function<bool()> startControlProgram;      // false when the program is not found
        std::function<void (bool)> onEncryptedProfile;  // the validation's verdict on each encrypted profile
        juce::String serviceType = "_tavra_sid._tcp";
        int deviceTimeLimitMs = SoundIdProfileImportHandler::defaultDeviceTimeLimitMs;   // per step of an import
        int unattendedQuestionLimitMs = 120000;         // how long a question waits once no control program is left
    };

    SoundIdManager (Maronel::TavraSoundId::NetworkController& soundIdController, Settings settings);
    ~SoundIdManager() override;

    /** The device server's controller, its "Devices" tree and its commands. Devices added afterwards
        get command 8 ("Import SoundID Profile").
    */
    void attach (maronel::network::NetworkController& serverController, juce::ValueTree devices, shared::CommandManager* commands);

    bool startServer (const juce::String& bindAddress = {});
    void stopServer();

    const std::vector<int>& getAcceptedConnections() const noexcept     { return accepted; }
    SoundIdProfileImportHandler* getImportHandler() const noexcept      { return importHandler.get(); }
    bool isPromptPending() const noexcept                               { return prompt.has_value(); }

    /** The first "TAVRA" device, else the first "TavraMini"; invalid when there is none or before attach. */
    juce::ValueTree findDevice() const;

    /** "L", "R", ... "RTR" for output ids 1-16; "UNKNOWN" otherwise. */
    static juce::String getLegacyNameFromOutputId (int outputId);

private:
    struct Question
    {
        std::vector<int> asked;             // the control programs' connections it went to
        int token = 0;                      // what an answer must name

        /** Empty when the answer counts; otherwise why it does not. answerToken 0: the answer names
            no question (its peer sends no token) and is taken for this one.
        */
        juce::String whyNotAnsweredBy (int answerToken, int connectionId) const
        {
            if (std::find (asked.begin(), asked.end(), connectionId) == asked.end())
                return "that control program was not asked";

            return answerToken == 0 || answerToken == token ? juce::String() : "the answer names another question";
        }
    };

    struct Prompt : Question
    {
        int replyType = 0;                  // 112 or 113 for SoundID Reference; 0 for a file from a control program
        juce::String profileName;
    };

    void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child) override;

    // Control programs that come and go while a question is open (called with the node table locked).
    void nodeAdded (maronel::network::INode*) override          { afterNodeChange(); }
    void nodeUpdated (maronel::network::INode*) override        { afterNodeChange(); }
    void nodeConnected (maronel::network::INode*) override      { afterNodeChange(); }
    void nodeDisconnected (maronel::network::INode*) override   { afterNodeChange(); }
    void nodeRemoved (maronel::network::INode*) override        { afterNodeChange(); }
    void afterNodeChange();

    /** Asks the control programs that have not seen the open question; with none left, lets it wait
        unattendedQuestionLimitMs for one.
    */
    void offerOpenQuestion();
    void timerCallback() override;

    void onConnectionAccepted (int connectionId);
    void onConnectionClosed (int connectionId);
    void replyToProfile (int type, juce::int32 status);
    void handleMeasureAnswer (int value, int token, int connectionId);
    Question ask (maronel::network::MaronelBaseMessage& question, juce::int32& token);
    void sendQuestion (maronel::network::MaronelBaseMessage& question, int connectionId);
    void tellControlPrograms (const juce::String& statusText);
    /** The open question ends as not imported, for the reason given. */
    void endQuestion (const juce::String& why);
    void importEnded (int replyType, bool saved, const juce::String& failure);
    void sendToControlPrograms (maronel::network::MaronelBaseMessage& message);
    /** The connections of the nodes announced as control programs; answerersOnly: of those that show
        the questions (not the Stream Deck plug-in).
    */
    std::vector<int> getControlProgramConnections (bool answerersOnly = false) const;
    bool hasDevice() const;

    void handleMeasurementSetup (int connectionId);
    void handleSpeakerGain (int connectionId);
    void handleConnectedDevices (int connectionId);
    void handleExportAborted (const juce::String& reason, int connectionId);
    void handleProfileRequest (int type, const std::function<juce::String()>& readText, int connectionId);
    void importSoundIdProfileCommand (const shared::CommandManager::Message& message);
    void handleImportAnswer (bool accepted, int mode, const juce::String& name, int index, int token, int connectionId);

    /** Reads and validates; on success makes the import handler and asks the control programs. */
    bool prepareImport (std::unique_ptr<Sonarworks::Profile> profile, int replyType);

    Maronel::TavraSoundId::NetworkController& soundIdController;
    const Settings settings;
    Maronel::TavraSoundId::Server server;

    maronel::network::NetworkController* serverController = nullptr;
    shared::CommandManager* commands = nullptr;
    juce::ValueTree devices;

    std::vector<int> accepted;
    shared::ConnectionLineLog connectionLines; // connections accepted and closed, counted
    std::shared_ptr<const Sonarworks::Profile> currentProfile;
    std::unique_ptr<SoundIdProfileImportHandler> importHandler;
    std::optional<Prompt> prompt;
    std::optional<Question> measureAsked;   // the control programs asked to enter measurement mode
    juce::Random tokens;
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);

    JUCE_DECLARE_NON_COPYABLE (SoundIdManager)
};

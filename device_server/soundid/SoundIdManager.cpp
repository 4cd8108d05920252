/*
 * Stands between SoundID Reference and the control programs, each side on its own network
 * controller. A received profile is parsed and validated, becomes an import handler plus an open
 * question, and is written when a control program's answer accepts it; the outcome then goes back
 * to SoundID Reference. Measurement requests follow a similar ask-and-answer path, and a timer
 * ends questions while no program able to answer is connected. Replies go to the connections in
 * accepted. attach has to run before devices or control programs can be reached.
 */
#include "device_server/soundid/SoundIdManager.h"

#include "device_server/soundid/SoundIdProfileReader.h"
#include "device_server/soundid/messages/ConnectedDevicesMessage.h"
#include "device_server/soundid/messages/EncryptedProfileMessage.h"
#include "device_server/soundid/messages/ExportAbortedMessage.h"
#include "device_server/soundid/messages/MeasurementSetupMessage.h"
#include "device_server/soundid/messages/ProfileMessage.h"
#include "device_server/soundid/messages/SpeakerGainMessage.h"
#include "shared/model/json/BoundedJsonReader.h"
#include "shared/model/profiles/ProfileCipher.h"
#include "shared/model/tree/TreeIds.h"
#include "shared/model/tree/TreeQuery.h"
#include "shared/network/messages/ReceivedText.h"
#include "shared/network/messages/SoundIdConnectedDevicesMessage.h"
#include "shared/network/messages/SoundIdExportAbortedMessage.h"
#include "shared/network/messages/SoundIdImportProfileMessage.h"
#include "shared/network/messages/SoundIdImportStatusMessage.h"
#include "shared/network/messages/SoundIdMeasureMessage.h"

#include <algorithm>
#include <limits>

namespace treeIds = shared::treeIds;
using namespace Maronel::TavraSoundId;

namespace
{
    // Slots count from 0, so an answer may overwrite 0 to 31.
    constexpr int numProfileSlots = 32;
    const juce::String invalidFileText ("Profile import failed due to an invalid file.");
    const juce::String noDeviceText ("Profile import failed: no supported device is connected.");
    const juce::String busyText ("Profile import refused: another SoundID profile is still being imported. Send it again when that one is done.");

    // The Stream Deck plug-in's node name: a control program that shows no questions.
    const juce::String streamDeckPluginName ("TAVRA Control SD Plugin");

    // SoundID Reference's statuses name one end besides "imported": "not imported" (4). An import that
    // failed, a profile refused while another is written and a question replaced by a newer one end
    // with it too; the log says which.
    constexpr juce::int32 statusNotImported = statusDeclined;

    juce::String idText (int connectionId)
    {
        return juce::String (connectionId);
    }

    // A missing parameter gives a void var, which callers can tell from a stored 0.
    juce::var findParameterValue (const juce::ValueTree& tree, const juce::String& name)
    {
        juce::ValueTree found;
        shared::tree::findDescendantWithProperty (tree, treeIds::param, treeIds::name, name, found);
        return found.isValid() ? found[treeIds::value] : juce::var();
    }

    bool contains (const std::vector<int>& ids, int id)
    {
        return std::find (ids.begin(), ids.end(), id) != ids.end();
    }
}

SoundIdManager::SoundIdManager (NetworkController& controller, Settings s)
    : soundIdController (controller), settings (std::move (s)), server (controller, settings.serviceType)
{
    soundIdController.onConnectionAccepted = [this] (int id) { onConnectionAccepted (id); };
    soundIdController.onConnectionClosed = [this] (int id) { onConnectionClosed (id); };

    auto& map = soundIdController.getMessageClientMap();
    map.addHandler<MeasurementSetupMessage> ([this] (const MeasurementSetupMessage& m) { handleMeasurementSetup (m.connectionId); });
    map.addHandler<SpeakerGainMessage> ([this] (const SpeakerGainMessage& m) { handleSpeakerGain (m.connectionId); });
    map.addHandler<ConnectedDevicesMessage> ([this] (const ConnectedDevicesMessage& m) { handleConnectedDevices (m.connectionId); });
    map.addHandler<ExportAbortedMessage> ([this] (const ExportAbortedMessage& m) { handleExportAborted (m.text, m.connectionId); });
    map.addHandler<ProfileMessage> ([this] (const ProfileMessage& m)
    {
        handleProfileRequest (MessageType::profile, [text = m.text] { return text; }, m.connectionId);
    });
    // The block is handed on inside a function: handleProfileRequest calls it after its checks for
    // a device, a control program and a running import, so a request refused there is not
    // decrypted.
    map.addHandler<EncryptedProfileMessage> ([this] (const EncryptedProfileMessage& m)
    {
        handleProfileRequest (MessageType::encryptedProfile, [this, block = m.block] { return shared::decryptProfileData (block, settings.payloadKey); },
                              m.connectionId);
    });
}

// Calls queued by afterNodeChange may still run after this object is gone. They hold their own
// copy of the alive pointer, so clearing the shared flag first makes them return without touching
// the manager. The handlers and listeners removed below refer to this object and could otherwise
// be called once it is destroyed.
SoundIdManager::~SoundIdManager()
{
    *alive = false;
    stopTimer();
    stopServer();
    devices.removeListener (this);

    if (serverController != nullptr)
    {
        serverController->getNodeStateManager().removeListener (this);
        serverController->getMessageClientMap().removeHandler<shared::messages::SoundIdMeasureMessage>();
        serverController->getMessageClientMap().removeHandler<shared::messages::SoundIdImportProfileMessage>();
    }

    soundIdController.onConnectionAccepted = nullptr;
    soundIdController.onConnectionClosed = nullptr;
}

// May be called again: the listeners on the former tree and node table are taken off before the
// members are replaced. It has to come before devices join the tree, because the import command is
// added from valueTreeChildAdded, which does not fire for children already there.
void SoundIdManager::attach (maronel::network::NetworkController& controller, juce::ValueTree devicesTree, shared::CommandManager* commandManager)
{
    devices.removeListener (this);

    if (serverController != nullptr)
        serverController->getNodeStateManager().removeListener (this);

    serverController = &controller;
    serverController->getNodeStateManager().addListener (this);
    devices = std::move (devicesTree);
    commands = commandManager;
    devices.addListener (this);

    auto& map = serverController->getMessageClientMap();
    map.addHandler<shared::messages::SoundIdMeasureMessage> ([this] (const shared::messages::SoundIdMeasureMessage& m)
    {
        handleMeasureAnswer (m.measureValue, m.questionToken, m.connectionId);
    });
    map.addHandler<shared::messages::SoundIdImportProfileMessage> ([this] (const shared::messages::SoundIdImportProfileMessage& m)
    {
        handleImportAnswer (m.accepted != 0, m.importMode, m.profileName, m.profileIndex, m.questionToken, m.connectionId);
    });
}

bool SoundIdManager::startServer (const juce::String& bindAddress)
{
    return server.start (bindAddress);
}

void SoundIdManager::stopServer()
{
    server.stop();
}

//==============================================================================
void SoundIdManager::onConnectionAccepted (int connectionId)
{
    connectionLines.write ("SoundID ConnectionId " + idText (connectionId) + " Accepted");

    // An id already in the list is logged and not added again, so that it does not stand twice
    // among the targets of a reply.
    if (contains (accepted, connectionId))
        juce::Logger::writeToLog ("ERROR: SoundID Connection already in use! " + idText (connectionId));
    else
        accepted.push_back (connectionId);
}

void SoundIdManager::onConnectionClosed (int connectionId)
{
    connectionLines.write ("SoundID ConnectionId " + idText (connectionId) + " Closed");
    accepted.erase (std::remove (accepted.begin(), accepted.end(), connectionId), accepted.end());
}

void SoundIdManager::valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child)
{
    // The tree reports additions at any depth, so the parent test keeps out nodes added inside a
    // device.
    if (parent != devices || ! child.hasType (treeIds::Device) || commands == nullptr)
        return;

    // Each added device gets the command, but the handler imports into the device findDevice
    // picks, not the one the command was sent to.
    commands->addCommand (child, shared::CommandManager::importSoundIdProfile, "Import SoundID Profile",
                          [this] (shared::CommandManager::Message& message) { importSoundIdProfileCommand (message); });
}

juce::ValueTree SoundIdManager::findDevice() const
{
    // The name is the outer loop, so a "TAVRA" wins over a "TavraMini" that stands before it in
    // the tree.
    for (const auto* name : { "TAVRA", "TavraMini" })
        for (const auto& device : devices)
            if (device.hasType (treeIds::Device) && device[treeIds::name].toString() == name)
                return device;

    return {};
}

bool SoundIdManager::hasDevice() const
{
    // An import runs through the command manager, so without one a device counts as absent.
    return commands != nullptr && findDevice().isValid();
}

std::vector<int> SoundIdManager::getControlProgramConnections (bool answerersOnly) const
{
    std::vector<int> ids;

    if (serverController == nullptr || ! serverController->isStarted())
        return ids;

    // Only nodes that announced themselves as control programs are asked (and may answer).
    serverController->getNodeStateManager().forEachNode ([&] (maronel::network::INode& node)
    {
        // The Stream Deck plug-in counts as present but not as able to answer, so passing true
        // finds out whether a program is there that can decide.
        if (node.getType() != maronel::network::NodeType::ControlClient || node.getConnectionId() < 0
             || (answerersOnly && node.getName() == streamDeckPluginName))
            return;

        if (const auto connection = serverController->findConnection (node.getConnectionId()); connection != nullptr && connection->isConnected())
            ids.push_back (node.getConnectionId());
    });

    // Should several nodes share a connection, sorting brings the equal ids together for unique,
    // and that connection is asked once.
    std::sort (ids.begin(), ids.end());
    ids.erase (std::unique (ids.begin(), ids.end()), ids.end());
    return ids;
}

SoundIdManager::Question SoundIdManager::ask (maronel::network::MaronelBaseMessage& question, juce::int32& token)
{
    // Never 0, which is what an answer that names no question carries (a peer that sends no token).
    Question asked { getControlProgramConnections(), 1 + tokens.nextInt (std::numeric_limits<int>::max() - 1) };
    // token refers to the field inside question, so it has to be filled before the loop sends the
    // message. nextInt (2147483646) gives 0 to 2147483645, which the added 1 turns into 1 to
    // 2147483646.
    token = asked.token;

    for (const auto id : asked.asked)
        sendQuestion (question, id);

    return asked;
}

void SoundIdManager::sendQuestion (maronel::network::MaronelBaseMessage& question, int connectionId)
{
    if (serverController == nullptr)
        return;

    try
    {
        serverController->sendMessage (question, maronel::network::TransportMode::TcpToConnection, connectionId);
    }
    catch (const std::exception& e)
    {
        juce::Logger::writeToLog ("SoundID question " + juce::String (question.type) + " not sent: " + e.what());
    }
}

void SoundIdManager::afterNodeChange()
{
    // Sending blocks; not inside the node table's notification.
    juce::MessageManager::callAsync ([this, flag = alive]
    {
        if (*flag)
            offerOpenQuestion();
    });
}

// Puts each open question, with its original token, to control programs that appeared after it was
// asked, then decides whether the time limit runs. It is also called right after asking; the
// programs asked then are already in the list, and mainly the timer is settled.
void SoundIdManager::offerOpenQuestion()
{
    if (! prompt.has_value() && ! measureAsked.has_value())
        return;

    const auto present = getControlProgramConnections();

    for (const auto id : present)
    {
        if (prompt.has_value() && ! contains (prompt->asked, id))
        {
            juce::Logger::writeToLog ("SoundID question put to the control program that connected on connection " + idText (id));
            shared::messages::SoundIdImportProfileMessage question;
            question.profileName = prompt->profileName;
            question.questionToken = prompt->token;
            sendQuestion (question, id);
            prompt->asked.push_back (id);
        }

        if (measureAsked.has_value() && ! contains (measureAsked->asked, id))
        {
            juce::Logger::writeToLog ("SoundID measurement question put to the control program that connected on connection " + idText (id));
            shared::messages::SoundIdMeasureMessage question;
            question.questionToken = measureAsked->token;
            sendQuestion (question, id);
            measureAsked->asked.push_back (id);
        }
    }

    // While a program that can answer is there, no limit runs. Otherwise the timer starts if it is
    // not running yet, so further node changes do not push the deadline back.
    if (! getControlProgramConnections (true).empty())
    {
        stopTimer();
    }
    else if (! isTimerRunning())
    {
        const auto others = present.size() - getControlProgramConnections (true).size();
        juce::Logger::writeToLog ("SoundID question waits " + juce::String (settings.unattendedQuestionLimitMs / 1000.0, 1)
                                  + " s for TAVRA Control to answer it"
                                  + (others > 0 ? " (the Stream Deck plug-in that is connected cannot)" : juce::String()));
        startTimer (settings.unattendedQuestionLimitMs);
    }
}

// Stopping first makes the timer one-shot. The connections are then looked up again, since an
// answerer may have appeared before the limit was reached. One timer serves both kinds of
// question, so both are ended here when open.
void SoundIdManager::timerCallback()
{
    stopTimer();

    if (! getControlProgramConnections (true).empty())
        return;

    const auto why = "no control program was there to answer it for " + juce::String (settings.unattendedQuestionLimitMs / 1000.0, 1) + " s";

    if (prompt.has_value())
        endQuestion (why);

    if (measureAsked.has_value())
    {
        // Answered as the user's no: SoundID Reference does not wait for a measurement mode that will not come.
        measureAsked.reset();
        juce::Logger::writeToLog ("SoundID measurement question ended unanswered: " + why);
        MeasurementSetupMessage reply;
        reply.value = 0;
        soundIdController.sendToConnections (reply, accepted);
    }
}

void SoundIdManager::tellControlPrograms (const juce::String& statusText)
{
    shared::messages::SoundIdImportStatusMessage status;
    status.statusText = statusText;
    sendToControlPrograms (status);
}

void SoundIdManager::sendToControlPrograms (maronel::network::MaronelBaseMessage& message)
{
    if (serverController == nullptr)
        return;

    try
    {
        // No single connection is addressed here: unlike questions, notices do not pass through
        // the node filter of getControlProgramConnections.
        serverController->sendMessage (message, maronel::network::TransportMode::TcpToAllConnections, -1);
    }
    catch (const std::exception& e)
    {
        juce::Logger::writeToLog ("SoundID notice " + juce::String (message.type) + " not sent: " + e.what());
    }
}

juce::String SoundIdManager::getLegacyNameFromOutputId (int outputId)
{
    static const auto byName = []
    {
        auto names = std::vector<std::pair<const char*, int>> (soundIdChannelTypes().begin(), soundIdChannelTypes().end());
        // Should an id stand under more than one name, sorting by name makes the alphabetically
        // first one win in the search below. The table is a static local, so the sort runs once.
        std::stable_sort (names.begin(), names.end(), [] (const auto& a, const auto& b) { return juce::String (a.first) < juce::String (b.first); });
        return names;
    }();

    if (outputId >= 1 && outputId <= 16)
        for (const auto& [name, type] : byName)
            if (type == outputId)
                return name;

    juce::Logger::writeToLog ("FAILED - SoundIdLegacy::getLegacyNameFromOutputId: Unknown output ID: " + juce::String (outputId));
    return "UNKNOWN";
}

//==============================================================================
void SoundIdManager::handleMeasurementSetup (int connectionId)
{
    juce::Logger::writeToLog ("SoundID Measurement Setup Message Received");
    juce::Logger::writeToLog ("SoundID MeasurementSetupMessage msg from connection: " + idText (connectionId));
    MeasurementSetupMessage reply;

    if (! hasDevice())
    {
        juce::Logger::writeToLog ("Device NOT present");
        reply.setStatus (statusNoDevice);
        soundIdController.sendToConnections (reply, accepted);
        return;
    }

    juce::Logger::writeToLog ("Device present");

    if (! getControlProgramConnections().empty())
    {
        shared::messages::SoundIdMeasureMessage question;
        // A newer request replaces a measurement question that is still open, and its token takes
        // the place of the old one.
        measureAsked = ask (question, question.questionToken);
        // This reply goes out before anyone has decided; the choice follows as a second
        // MeasurementSetupMessage, from handleMeasureAnswer or, when the limit runs out, from
        // timerCallback.
        soundIdController.sendToConnections (reply, accepted);
        juce::Logger::writeToLog ("Client present");
        offerOpenQuestion();
        return;
    }

    juce::Logger::writeToLog ("Client NOT present, attempting to launch...");

    if (settings.startControlProgram != nullptr && settings.startControlProgram())
    {
        // SoundID Reference hears nothing until it asks again, with the control program there.
        juce::Logger::writeToLog ("Found TAVRA Control");
        return;
    }

    juce::Logger::writeToLog ("Failed to find TAVRA Control");
    reply.setStatus (statusNoControlProgram);
    soundIdController.sendToConnections (reply, accepted);
}

void SoundIdManager::handleMeasureAnswer (int value, int token, int connectionId)
{
    juce::Logger::writeToLog ("SoundID SoundIdMeasureMessage msg from connection: " + idText (connectionId));

    if (const auto why = measureAsked.has_value() ? measureAsked->whyNotAnsweredBy (token, connectionId) : juce::String ("no question is open");
        why.isNotEmpty())
    {
        juce::Logger::writeToLog ("SoundID measurement answer ignored from connection " + idText (connectionId) + ": " + why);
        return;
    }

    // Closed before replying, so a second answer finds no open question. Any value other than 0 is
    // sent on as 1.
    measureAsked.reset();
    MeasurementSetupMessage reply;
    reply.value = value != 0 ? 1 : 0;
    soundIdController.sendToConnections (reply, accepted);
}

void SoundIdManager::handleSpeakerGain (int connectionId)
{
    juce::Logger::writeToLog ("SoundID Speaker Gain Message Received");
    juce::Logger::writeToLog ("SoundID SpeakerGainMessage msg from connection: " + idText (connectionId));
    SpeakerGainMessage reply;

    if (! hasDevice())
    {
        juce::Logger::writeToLog ("Device not present");
        reply.setStatus (statusNoDevice);
        soundIdController.sendToConnections (reply, accepted);
        return;
    }

    const auto outputs = findDevice().getChildWithName (treeIds::State).getChildWithName (treeIds::Outputs);
    const auto master = outputs.getChildWithProperty (treeIds::index, 0);
    juce::Logger::writeToLog (master[treeIds::name].toString());

    auto* gains = new juce::DynamicObject();

    // A void volume leaves "masterVolume" out, whereas a speaker without "Trim" keeps the "trim"
    // key with a null value.
    if (const auto volume = findParameterValue (master, "Vol"); ! volume.isVoid())
        gains->setProperty ("masterVolume", volume);

    juce::Array<juce::var> speakers;

    for (const auto& output : outputs)
    {
        // outputId takes precedence over index. The master, with index 0, gives id 0 unless it
        // carries an outputId, and so is dropped by the range test below. An output without an
        // outputType reads as 0 there and is kept.
        const auto id = output.hasProperty (treeIds::outputId) ? (int) output[treeIds::outputId] : (int) output[treeIds::index];

        if (id < 1 || id > 16 || (int) output[treeIds::outputType] == 1)
            continue;

        auto* speaker = new juce::DynamicObject();
        speaker->setProperty ("name", getLegacyNameFromOutputId (id));
        speaker->setProperty ("trim", findParameterValue (output, "Trim"));
        speakers.add (juce::var (speaker));
    }

    gains->setProperty ("speakerOutputs", speakers);
    reply.text = juce::JSON::toString (juce::var (gains), false, 15);
    soundIdController.sendToConnections (reply, accepted);
}

void SoundIdManager::handleConnectedDevices (int connectionId)
{
    juce::Logger::writeToLog ("SoundID ConnectedDevicesMessage msg from connection: " + idText (connectionId));
    juce::Logger::writeToLog ("TavraSoundId::ConnectedDevicesMessage serial numbers:");
    juce::Array<juce::var> serials;

    for (const auto& device : devices)
    {
        // Every device node is listed, including those with names findDevice would not pick; with
        // none in the tree the reply holds an empty array.
        if (device.hasType (treeIds::Device))
        {
            const auto serial = device["serialNumber"].toString();
            serials.add (serial);
            juce::Logger::writeToLog (serial);
        }
    }

    auto* object = new juce::DynamicObject();
    object->setProperty ("connectedDevices", serials);
    ConnectedDevicesMessage reply;
    reply.text = juce::JSON::toString (juce::var (object), false, 15);
    soundIdController.sendToConnections (reply, accepted);

    shared::messages::SoundIdConnectedDevicesMessage notice;
    sendToControlPrograms (notice);
}

void SoundIdManager::handleExportAborted (const juce::String& reason, int connectionId)
{
    juce::Logger::writeToLog ("SoundID ExportAbortedMessage msg: '" + maronel::network::cleanPeerName (reason)
                              + "' from connection: " + idText (connectionId));
    shared::messages::SoundIdExportAbortedMessage notice;
    sendToControlPrograms (notice);
}

//==============================================================================
void SoundIdManager::replyToProfile (int type, juce::int32 status)
{
    // The reply has the type of the request it answers. Callers that may hold type 0, the mark of
    // an import by command, test for it beforehand, because it would end up in the ProfileMessage
    // branch.
    if (type == MessageType::encryptedProfile)
    {
        EncryptedProfileMessage reply;
        reply.setStatus (status);
        soundIdController.sendToConnections (reply, accepted);
    }
    else
    {
        ProfileMessage reply;
        reply.setStatus (status);
        soundIdController.sendToConnections (reply, accepted);
    }
}

void SoundIdManager::handleProfileRequest (int type, const std::function<juce::String()>& readText, int connectionId)
{
    juce::Logger::writeToLog (juce::String (type == MessageType::encryptedProfile ? "SoundID EncryptedProfileMessage" : "SoundID ProfileMessage")
                              + " msg from connection: " + idText (connectionId));

    if (! hasDevice())
    {
        juce::Logger::writeToLog ("Device NOT present");
        replyToProfile (type, statusNoDevice);
        return;
    }

    if (getControlProgramConnections().empty())
    {
        juce::Logger::writeToLog ("Failed to find TAVRA Control: no control program is connected");
        replyToProfile (type, statusNoControlProgram);
        return;
    }

    // prepareImport destroys the current handler, so a new profile must be turned away while that
    // handler is still writing to the device.
    if (importHandler != nullptr && importHandler->isImporting())
    {
        juce::Logger::writeToLog ("SoundID profile refused: another import is still being written");
        replyToProfile (type, statusNotImported);
        tellControlPrograms (busyText);
        return;
    }

    // prepareImport returns true once the question is set up, not when the import is done;
    // onEncryptedProfile therefore hears about the profile, not about the outcome on the device.
    const auto valid = prepareImport (parseSoundIdProfile (readText()), type);

    if (type == MessageType::encryptedProfile && settings.onEncryptedProfile != nullptr)
        settings.onEncryptedProfile (valid);
}

// Takes a profile from either route up to the open question. replyType tells who waits: a message
// type means SoundID Reference, while 0 means a file imported by command, where an invalid profile
// is reported to the control programs instead. The profile must not be null, as it is dereferenced
// at once.
bool SoundIdManager::prepareImport (std::unique_ptr<Sonarworks::Profile> profile, int replyType)
{
    currentProfile = std::move (profile);

    if (! validateSoundIdProfile (*currentProfile))
    {
        if (replyType != 0)
        {
            replyToProfile (replyType, statusInvalidProfile);
        }
        else
        {
            juce::Logger::writeToLog ("Invalid profile...");
            shared::messages::SoundIdImportStatusMessage status;
            status.statusText = invalidFileText;
            sendToControlPrograms (status);
        }

        return false;
    }

    // An invalid device gives an invalid child, so this one test covers both a device that is not
    // there and a device without "State".
    const auto state = findDevice().getChildWithName (treeIds::State);

    if (! state.isValid() || commands == nullptr)
    {
        // Nobody could import it: say so instead of asking.
        juce::Logger::writeToLog ("SoundID profile not imported: no supported device is connected");
        shared::messages::SoundIdImportStatusMessage status;
        status.statusText = noDeviceText;
        sendToControlPrograms (status);
        return false;
    }

    // Done while the old question's replyType is still in prompt, so an earlier SoundID request
    // gets its "not imported" before the new one is acknowledged.
    if (prompt.has_value())
        endQuestion ("a newer profile replaced it");

    // Resetting first destroys the old handler before the new one is constructed; the assignment
    // alone would have both alive for a moment.
    importHandler.reset();
    importHandler = std::make_unique<SoundIdProfileImportHandler> (state, *commands, currentProfile);
    importHandler->setDeviceTimeLimit (settings.deviceTimeLimitMs);
    // replyType is captured by value because handleImportAnswer has already cleared prompt when an
    // import starts.
    importHandler->onFinished = [this, replyType] (bool saved, const juce::String& failure) { importEnded (replyType, saved, failure); };

    if (replyType != 0)
        replyToProfile (replyType, statusOk);   // accepted for import; the import starts with the answer

    juce::Logger::writeToLog ("SoundID Profile Message Received");
    juce::Logger::writeToLog ("Profile name: " + currentProfile->getName());
    juce::Logger::writeToLog ("Channel count: " + juce::String (currentProfile->getChannelCount()));

    shared::messages::SoundIdImportProfileMessage question;
    question.profileName = currentProfile->getName();
    const auto asked = ask (question, question.questionToken);
    prompt = Prompt { asked, replyType, question.profileName };
    // offerOpenQuestion leaves a running timer alone, so it is stopped here to give the new
    // question the full limit.
    stopTimer();
    offerOpenQuestion();   // waits, when only programs that cannot answer are there
    return true;
}

void SoundIdManager::importSoundIdProfileCommand (const shared::CommandManager::Message& message)
{
    // Accepts the file as binary data directly or as the first element of a list. Anything else
    // leaves block null and size 0, and the empty text then goes through the same validation as a
    // bad file.
    const auto& payload = message.payload;
    const auto* block = payload.isBinaryData() ? payload.getBinaryData()
                      : (payload.isArray() && payload.size() > 0 && payload[0].isBinaryData()) ? payload[0].getBinaryData()
                      : nullptr;
    const auto size = block != nullptr ? (int) block->getSize() : 0;
    juce::Logger::writeToLog ("Import SoundID Reference Profile - size: " + juce::String (size));

    juce::String text;

    // An oversized block is not turned into text, so it also arrives at the parser as an empty
    // document.
    if (block != nullptr && size <= maxSoundIdDocumentBytes)
    {
        text = juce::String::fromUTF8 (static_cast<const char*> (block->getData()), size);
        juce::String error;

        // Plain JSON is tried first; a block that does not parse is taken as an encrypted profile
        // and decrypted from the raw bytes, not from the text made of them.
        if (shared::parseBoundedJson (text, error).isVoid())
            text = shared::decryptProfileData (*block, settings.payloadKey);
    }

    if (importHandler != nullptr && importHandler->isImporting())
    {
        juce::Logger::writeToLog ("SoundID file refused: another import is still being written");
        tellControlPrograms (busyText);
        return;
    }

    prepareImport (parseSoundIdProfile (text), 0);
}

void SoundIdManager::handleImportAnswer (bool acceptedImport, int mode, const juce::String& name, int index, int token, int connectionId)
{
    juce::Logger::writeToLog ("SoundID SoundIdImportProfileMessage msg from connection: " + idText (connectionId));

    // The order of the tests matters: prompt is dereferenced only after it is known to hold a
    // value. With a non-empty reason the open question stays as it is.
    if (const auto why = ! prompt.has_value() || importHandler == nullptr ? juce::String ("no question is open")
                       : prompt->whyNotAnsweredBy (token, connectionId);
        why.isNotEmpty())
    {
        juce::Logger::writeToLog ("SoundID import answer ignored from connection " + idText (connectionId) + ": " + why);
        return;
    }

    const auto replyType = prompt->replyType;
    prompt.reset();   // answered: a second answer finds nothing to decide
    stopTimer();

    // For an import by command, type 0, a refusal ends here without a message, as nobody at
    // SoundID Reference waits for one.
    if (! acceptedImport)
    {
        if (replyType != 0)
        {
            replyToProfile (replyType, statusDeclined);
            juce::Logger::writeToLog ("Sending SoundID Message - Profile not imported");
        }

        return;
    }

    const auto slotName = maronel::network::cleanPeerName (name);
    bool started = false;

    // Mode 0 creates a new profile and does not look at index; mode 1 overwrites a slot. Mode 1
    // with index 32, or mode 2, starts nothing and goes on to the failure report below.
    if (mode == 0)
        started = importHandler->CreateNewProfileAndImport (slotName);
    else if (mode == 1 && index >= 0 && index < numProfileSlots)
        started = importHandler->OverwriteExistingProfileAndImport (index, slotName);
    else
        juce::Logger::writeToLog ("SoundID import answer refused: mode " + juce::String (mode) + ", slot " + juce::String (index));

    // Started: SoundID Reference hears the outcome when the device has saved it (importEnded).
    if (! started)
        importEnded (replyType, false, importHandler->getRefusal().isNotEmpty() ? importHandler->getRefusal()
                                                                                 : juce::String ("the answer names no import"));
}

// prompt must hold a value here. Its replyType is copied out before the reset, which comes ahead
// of the reply so that the question is already closed when SoundID Reference hears of it.
void SoundIdManager::endQuestion (const juce::String& why)
{
    const auto replyType = prompt->replyType;
    prompt.reset();
    stopTimer();
    juce::Logger::writeToLog ("SoundID question ended unanswered: " + why);

    if (replyType != 0)
    {
        replyToProfile (replyType, statusNotImported);
        juce::Logger::writeToLog ("Sending SoundID Message - Profile not imported");
    }
}

void SoundIdManager::importEnded (int replyType, bool saved, const juce::String& failure)
{
    // For a SoundID request this is the second statusOk: the first, from prepareImport,
    // acknowledged the profile, and this one reports that it was saved. Control programs are not
    // told of a success here.
    if (saved)
    {
        if (replyType != 0)
        {
            replyToProfile (replyType, statusOk);
            juce::Logger::writeToLog ("Sending SoundID Message - Profile imported OK");
        }

        return;
    }

    if (replyType != 0)
    {
        replyToProfile (replyType, statusNotImported);
        juce::Logger::writeToLog ("Sending SoundID Message - Profile not imported: the import failed: " + failure);
    }

    // Failures go to the control programs on both routes, so an import by command, which has no
    // SoundID reply, still gets a report. A failure text of "no slot" would read "Profile import
    // failed: no slot."
    tellControlPrograms ("Profile import failed: " + failure + ".");
}

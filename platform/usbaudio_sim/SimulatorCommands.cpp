// The control commands of the simulated driver, one row each: adding a command is adding a row.

#include "platform/usbaudio_linux/TUsbAudioLinuxApi.h"
#include "platform/usbaudio_sim/Simulator.h"

#include <algorithm>
#include <stdexcept>

#include <unistd.h>

namespace usbaudiosim
{
    namespace
    {
        // The column at which help texts begin, used both to pad short usages and to indent
        // continued lines.
        constexpr size_t helpColumn = 39;

        // Splits a command line at blanks, keeping quoted parts together: plug "my device" gives
        // the two words plug and my device. Quotes are dropped and may stand inside a word, so a"b
        // c"d becomes ab cd. There is no escape for a quote, and a quote left open runs to the end
        // of the line.
        std::vector<std::string> splitWords (const std::string& line)
        {
            std::vector<std::string> words;
            std::string word;
            bool quoted = false, inWord = false;

            for (const char c : line)
            {
                if (c == '"')
                {
                    quoted = ! quoted;
                    // A quote alone starts a word, so "" yields an empty word instead of vanishing
                    // and shifting the arguments after it.
                    inWord = true;
                }
                else if (! quoted && (c == ' ' || c == '\t' || c == '\r' || c == '\n'))
                {
                    // Only a started word is stored, so several blanks in a row produce no empty
                    // words.
                    if (inWord)
                        words.push_back (word);

                    word.clear();
                    inWord = false;
                }
                else
                {
                    word += c;
                    inWord = true;
                }
            }

            // The last word has no blank after it to store it in the loop.
            if (inWord)
                words.push_back (word);

            return words;
        }

        // Reads a whole number within the given limits, both included, or throws with `what`
        // naming the value in the message. Every bad input, be it empty, not a number, too large
        // for 64 bits or out of range, ends in the same throw at the bottom.
        int64_t parseNumber (const std::string& text, int64_t minimum, int64_t maximum, const char* what)
        {
            try
            {
                size_t used = 0;
                // Base 0 lets the prefix choose the base: 16, 0x10 and 020 all mean sixteen. A
                // leading zero therefore makes a number octal.
                const auto value = std::stoll (text, &used, 0);

                // stoll stops at the first character it cannot use. For 12x it returns 12 with
                // `used` at 2, and comparing that with the length of 3 rejects the word.
                if (used == text.size() && value >= minimum && value <= maximum)
                    return value;
            }
            catch (const std::exception&) {}

            throw std::invalid_argument (std::string ("bad ") + what + ": " + text);
        }

        // The limits make the cast lossless: 255 passes and 256 is refused instead of becoming 0.
        uint8_t parseByte (const std::string& text, const char* what)
        {
            return (uint8_t) parseNumber (text, 0, 255, what);
        }

        // Takes a status by short name or by number, for failure rules, refused devices and the
        // start of a download alike. The number may use all 32 bits but not be 0.
        uint32_t parseStatus (const std::string& text)
        {
            if (text == "stall")   return TSTATUS_REQUEST_STALLED;
            if (text == "error")   return TSTATUS_REQUEST_FAILED;
            if (text == "timeout") return TSTATUS_TIMEOUT;
            if (text == "gone")    return TSTATUS_DEVICE_DISCONNECTED;
            return (uint32_t) parseNumber (text, 1, 0xffffffffLL, "status");
        }

        /** Entity, selector and channel, from three words. */
        ControlAddress parseAddress (const std::vector<std::string>& arguments, size_t first)
        {
            // Reads three words from `first` on without checking that they exist; the least
            // argument count in the command's row has to guarantee it. The words in braces are
            // read left to right, so the first bad one is reported.
            return { parseByte (arguments[first], "entity"), parseByte (arguments[first + 1], "selector"),
                     parseByte (arguments[first + 2], "channel") };
        }

        // Builds a rule from the words of a "fail" command: word 0 is the device and is not read
        // here, word 1 the operation, the rest key=value pairs. Keys not given keep the defaults
        // of FailureRule, and a repeated key takes its last value. parsePanelRule calls this too,
        // with words it puts together itself.
        FailureRule parseFailureRule (const std::vector<std::string>& arguments)
        {
            FailureRule rule;
            rule.operation = arguments[1];

            // The help text of the "fail" command lists the same names, so a new operation has to
            // be added in both places.
            static const char* operations[] = { "request", "open", "close", "instanceId", "properties",
                                                "configDescriptor", "string", "clock", "sampleRate" };

            if (std::none_of (std::begin (operations), std::end (operations), [&] (const char* o) { return rule.operation == o; }))
                throw std::invalid_argument ("unknown operation " + rule.operation);

            for (size_t i = 2; i < arguments.size(); ++i)
            {
                // The first equals sign separates key and value; later ones belong to the value.
                const auto equals = arguments[i].find ('=');

                if (equals == std::string::npos)
                    throw std::invalid_argument ("expected key=value, got " + arguments[i]);

                const auto key = arguments[i].substr (0, equals);
                const auto value = arguments[i].substr (equals + 1);

                // Direction and request are stored as small numbers: get 0, set 1, and cur 1,
                // range 2, mem 3. A word outside these throws from within the conditional, so
                // nothing is assigned for it.
                if (key == "direction")     rule.direction = value == "get" ? 0 : value == "set" ? 1 : throw std::invalid_argument ("direction is get or set");
                else if (key == "request")  rule.request = value == "cur" ? 1 : value == "range" ? 2 : value == "mem" ? 3 : throw std::invalid_argument ("request is cur, range or mem");
                else if (key == "entity")   rule.entity = parseByte (value, "entity");
                else if (key == "selector") rule.selector = parseByte (value, "selector");
                else if (key == "channel")  rule.channel = parseByte (value, "channel");
                else if (key == "status")   rule.status = parseStatus (value);
                else if (key == "count")    rule.count = (int) parseNumber (value, 1, 1 << 30, "count");
                else throw std::invalid_argument ("unknown key " + key);
            }

            return rule;
        }

        /** "select=<slot> [after=<n>] [direction=... request=... entity=... selector=... channel=...]" */
        PanelRule parsePanelRule (const std::vector<std::string>& arguments)
        {
            PanelRule rule;
            // The matching part is rewritten as the words of a "fail" command on requests. From
            // the words dev select=3 after=2 entity=10 it becomes dev request entity=10, while
            // slot 3 and request 2 go into the panel rule itself.
            std::vector<std::string> match { arguments[0], "request" };
            bool selects = false;

            for (size_t i = 1; i < arguments.size(); ++i)
            {
                // rfind with position 0 can match only at the start of the word, so this tests for
                // a prefix. The 7 in the next substr is the length of select=, as the 6 further
                // down is that of after=.
                if (arguments[i].rfind ("select=", 0) == 0)
                {
                    rule.selectSlot = (int) parseNumber (arguments[i].substr (7), 0, 255, "select");
                    selects = true;
                }
                else if (arguments[i].rfind ("after=", 0) == 0)
                {
                    rule.afterRequests = (int) parseNumber (arguments[i].substr (6), 1, 1 << 30, "after");
                }
                else if (arguments[i].rfind ("status=", 0) == 0 || arguments[i].rfind ("count=", 0) == 0)
                {
                    // Refused here because parseFailureRule would accept both keys, and the rule
                    // would carry settings that have no meaning for a panel.
                    throw std::invalid_argument ("a panel rule takes no " + arguments[i].substr (0, arguments[i].find ('=')));
                }
                else
                {
                    // Not checked here: a word without an equals sign or with an unknown key is
                    // reported by parseFailureRule below.
                    match.push_back (arguments[i]);
                }
            }

            // The least argument count only ensures that some word follows the device, which could
            // be after=2 alone.
            if (! selects)
                throw std::invalid_argument ("a panel rule needs select=<slot>");

            rule.match = parseFailureRule (match);
            return rule;
        }

        // The name and, if there are any, the arguments, as shown both in the help and in the
        // message for wrong usage.
        std::string usageOf (const Simulator::Command& command)
        {
            return std::string (command.name) + (*command.arguments != 0 ? std::string (" ") + command.arguments : std::string());
        }
    }

    // The table is built on the first call and lives until the program ends, so references into it
    // stay valid. execute() checks the word counts, which leave out the command's name, before a
    // handler runs; handlers may therefore index up to their least count without checking. They
    // run under the lock that execute() holds and report errors by throwing.
    const std::vector<Simulator::Command>& Simulator::getCommands()
    {
        using Arguments = std::vector<std::string>;

        // name, arguments, least and most argument words, help (may span lines), handler (replies with its result).
        static const std::vector<Command> commands {
            { "help", "", 0, 0, "this list",
              [] (Simulator&, const Arguments&) { return getHelpText(); } },

            { "plug", "<description> [instance-id]", 1, 2, "plug a device (a name in the devices folders or a .json path)",
              [] (Simulator& s, const Arguments& a) { return s.plug (a); } },

            { "unplug", "<device>|all", 1, 1, "unplug a device, or every device",
              [] (Simulator& s, const Arguments& a)
              {
                  if (a[0] == "all")
                  {
                      // With nothing plugged and nothing refused there is no change to announce,
                      // so the programs get no notification.
                      if (! s.plugged.empty() || ! s.refused.empty())
                      {
                          s.plugged.clear();
                          s.refused.clear();
                          s.signalPnp();
                      }
                  }
                  else
                  {
                      const auto device = s.findPlugged (a[0]);
                      // Erasing needs the position of an existing entry, which is why the device
                      // is one that findPlugged took from this list and not a newly made object.
                      s.plugged.erase (std::find (s.plugged.begin(), s.plugged.end(), device));
                      s.signalPnp();
                  }

                  return std::string();
              } },

            { "replug", "<device>", 1, 1, "unplug and plug again at once (one notification; last in the list)",
              [] (Simulator& s, const Arguments& a)
              {
                  // Unplugged and plugged again before anyone enumerates: same instance id, fresh state.
                  const auto device = s.findPlugged (a[0]);
                  s.plugged.erase (std::find (s.plugged.begin(), s.plugged.end(), device));
                  // A new object gives the fresh state, so open handles, queue and rules of the
                  // old one are not carried over. `device` still holds the old object after the
                  // erase, which keeps its description and id readable here.
                  s.plugged.push_back (std::make_shared<SimulatedDevice> (device->getDescription(), device->getInstanceId()));
                  s.signalPnp();
                  return std::string();
              } },

            { "refuse", "<port> [denied|<status>]", 1, 2,
              "a device at a port that the driver finds but cannot use (no access: the udev rule missing)\n"
              "until allowed; the driver lists it with the reason",
              [] (Simulator& s, const Arguments& a)
              {
                  // Without a second word the reason is the same as for "denied"; other words are
                  // read by parseStatus.
                  const auto reason = a.size() < 2 || a[1] == "denied" ? TSTATUS_ACCESS_DENIED : parseStatus (a[1]);
                  const auto same = [&] (const auto& r) { return r.first == a[0]; };
                  // An earlier entry for the port goes first, so refusing a port twice changes its
                  // reason instead of listing it twice.
                  s.refused.erase (std::remove_if (s.refused.begin(), s.refused.end(), same), s.refused.end());
                  s.refused.emplace_back (a[0], reason);
                  s.signalPnp();
                  return std::string();
              } },

            { "allow", "<port>", 1, 1, "the refused device at a port goes (unplugged, or usable and plugged by plug)",
              [] (Simulator& s, const Arguments& a)
              {
                  const auto same = [&] (const auto& r) { return r.first == a[0]; };
                  const auto it = std::remove_if (s.refused.begin(), s.refused.end(), same);

                  // remove_if returns the end when no entry matched. Nothing has been moved then,
                  // so throwing here leaves the list as it was and sends no notification.
                  if (it == s.refused.end())
                      throw std::invalid_argument ("no refused device at " + a[0]);

                  s.refused.erase (it, s.refused.end());
                  s.signalPnp();
                  return std::string();
              } },

            { "list", "", 0, 0, "the plugged devices",
              [] (Simulator& s, const Arguments&)
              {
                  std::string reply;

                  for (const auto& device : s.plugged)
                  {
                      const auto& d = device->getDescription();
                      // One line per device in plugging order, which a replug changes by moving
                      // the device to the end. Refused devices are not part of this list.
                      reply += toUtf8 (device->getInstanceId()) + " name=" + d.name + " vid=" + formatHexWord (d.vendorId)
                             + " pid=" + formatHexWord (d.productId) + " handles=" + std::to_string (device->openHandles)
                             + " queued=" + std::to_string (device->getNumQueuedChanges()) + "\n";
                  }

                  return reply;
              } },

            { "set", "<device> <entity> <selector> <channel> <hex> [noqueue]", 5, 6,
              "change a control on the device (queues its change record)",
              [] (Simulator& s, const Arguments& a)
              {
                  // The count allows a sixth word but cannot tell which, so it is checked here.
                  // BadUsage makes execute() answer with the usage line of this command.
                  if (a.size() == 6 && a[5] != "noqueue")
                      throw BadUsage();

                  const auto value = parseHexBytes (a[4]);

                  if (value.empty())
                      throw std::invalid_argument ("a control value has at least one byte");

                  // The last argument asks for the change record: five words queue it, and a
                  // sixth, which can only be noqueue by now, leaves it out.
                  s.findPlugged (a[0])->setControlFromDevice (parseAddress (a, 1), value, a.size() == 5);
                  return std::string();
              } },

            { "get", "<device> <entity> <selector> <channel>", 4, 4, "a control's value",
              [] (Simulator& s, const Arguments& a)
              {
                  const auto value = s.findPlugged (a[0])->getControl (parseAddress (a, 1));

                  if (! value.has_value())
                      throw std::invalid_argument ("no such control");

                  return formatHexBytes (*value);
              } },

            { "set-mem", "<device> <entity> <address> <hex>", 4, 4, "change device memory at a MEM address (a record number)",
              [] (Simulator& s, const Arguments& a)
              {
                  // Addresses are limited to 16 bits. A false result covers both an address
                  // nothing answers for and bytes that do not fit, hence the message that names
                  // both.
                  if (! s.findPlugged (a[0])->setMemoryFromDevice (parseByte (a[1], "entity"),
                                                                   (uint32_t) parseNumber (a[2], 0, 0xffff, "address"),
                                                                   parseHexBytes (a[3])))
                      throw std::invalid_argument ("no memory region answers for that address, or the bytes do not fit in it");

                  return std::string();
              } },

            { "get-mem", "<device> <entity> <address> <length>", 4, 4, "device memory at a MEM address (a record number)",
              [] (Simulator& s, const Arguments& a)
              {
                  // A length of at least 1 and at most 0x100000, or 1048576 bytes, bounds the text
                  // built from it: each byte becomes hex digits in the reply.
                  const auto bytes = s.findPlugged (a[0])->getMemory (parseByte (a[1], "entity"),
                                                                      (uint32_t) parseNumber (a[2], 0, 0xffff, "address"),
                                                                      (uint32_t) parseNumber (a[3], 1, 0x100000, "length"));

                  if (! bytes.has_value())
                      throw std::invalid_argument ("no memory region answers for that address");

                  return formatHexBytes (*bytes);
              } },

            { "notify", "<device> <entity> <selector> <channel>", 4, 4, "queue a change record only",
              [] (Simulator& s, const Arguments& a)
              {
                  if (! s.findPlugged (a[0])->queueChange (parseAddress (a, 1)))
                      throw std::invalid_argument ("the device has no change queue, or it is full");

                  return std::string();
              } },

            { "fail", "<device> <operation> [key=value ...]", 2, SIZE_MAX,
              "make matching calls fail; operation: request, open, close,\n"
              "instanceId, properties, configDescriptor, string, clock, sampleRate;\n"
              "keys: direction=get|set, request=cur|range|mem, entity=n, selector=n,\n"
              "channel=n, status=stall|error|timeout|gone|n, count=n",
              [] (Simulator& s, const Arguments& a)
              {
                  // The rule is parsed in full before the device is touched, so a mistake in a
                  // later key adds no half-made rule.
                  const auto rule = parseFailureRule (a);
                  s.findPlugged (a[0])->addFailure (rule);
                  return std::string();
              } },

            { "panel", "<device> select=<slot> [after=n] [key=value ...]", 2, SIZE_MAX,
              "after the n-th request that matches (default the first; keys as for fail,\n"
              "without status and count), the front panel selects and recalls the slot",
              [] (Simulator& s, const Arguments& a)
              {
                  const auto rule = parsePanelRule (a);
                  s.findPlugged (a[0])->addPanelRule (rule);
                  return std::string();
              } },

            { "clear-failures", "<device>", 1, 1, "forget the device's failure and panel rules",
              [] (Simulator& s, const Arguments& a) { s.findPlugged (a[0])->clearFailures(); return std::string(); } },

            { "log", "<device> [--no-polling]", 1, 2,
              "every request the device received, oldest first;\n"
              "--no-polling leaves out the reads of its change queue",
              [] (Simulator& s, const Arguments& a)
              {
                  if (a.size() == 2 && a[1] != "--no-polling")
                      throw BadUsage();

                  const auto device = s.findPlugged (a[0]);
                  std::string reply;

                  device->forEachLoggedRequest ([&] (const RequestLogEntry& entry)
                  {
                      // Without the option each entry is printed and the device is not asked; with
                      // it, the reads of the change queue are skipped. The log itself stays
                      // unchanged.
                      if (a.size() == 1 || ! device->isChangeQueueRead (entry))
                          reply += entry.toString() + "\n";
                  });

                  return reply;
              } },

            { "clear-log", "<device>", 1, 1, "forget the device's requests",
              [] (Simulator& s, const Arguments& a) { s.findPlugged (a[0])->clearRequestLog(); return std::string(); } },

            { "asio", "<size>|none", 1, 1, "the driver's ASIO buffer size, or no ASIO instance",
              [] (Simulator& s, const Arguments& a)
              {
                  if (a[0] == "none")
                  {
                      // Only the presence is cleared. The sizes stay, so the limits still apply
                      // when a later command gives a number.
                      s.asio.present = false;
                  }
                  else
                  {
                      s.asio.present = true;
                      // The limits are those of the simulated driver, so a size it would not offer
                      // is answered as a bad buffer size.
                      s.asio.current = (uint32_t) parseNumber (a[0], s.asio.minimum, s.asio.maximum, "buffer size");
                  }

                  return std::string();
              } },

            { "calls", "", 0, 0, "how often each driver function was called",
              [] (Simulator& s, const Arguments&)
              {
                  std::vector<std::string> lines;

                  for (const auto& function : getDriverFunctions())
                      if (const auto count = s.callCounts[(size_t) function.function]; count > 0)
                          lines.push_back (std::string (function.name) + " " + std::to_string (count) + "\n");

                  // The lines begin with the name, so sorting them gives alphabetical order
                  // instead of the protocol's.
                  std::sort (lines.begin(), lines.end());
                  std::string reply;

                  for (const auto& line : lines)
                      reply += line;

                  return reply;
              } },

            { "clear-calls", "", 0, 0, "forget the call counts",
              [] (Simulator& s, const Arguments&) { s.callCounts.fill (0); return std::string(); } },

            { "status", "", 0, 0, "the driver's process, the programs connected and the devices plugged",
              [] (Simulator& s, const Arguments&)
              {
                  return "process=" + std::to_string (::getpid()) + " programs=" + std::to_string (s.sessions.size())
                       + " devices=" + std::to_string (s.plugged.size());
              } },

            { "dfu", "normal|fail|busy [key=value ...]", 1, SIZE_MAX,
              "how the next firmware downloads go (starts afresh, log emptied):\n"
              "finish, fail half way, or stay running without progress;\n"
              "keys: fail-image=k, idle-polls=n (idle status reads after a start),\n"
              "step=bytes (per status read), start-status=stall|error|timeout|gone|n",
              [] (Simulator& s, const Arguments& a)
              {
                  // Starts from the defaults each time: a key given in an earlier "dfu" command
                  // does not carry over to this one.
                  SimulatedDfuProcess::Settings settings;

                  if (a[0] == "normal")     settings.script = SimulatedDfuProcess::Script::normal;
                  else if (a[0] == "fail")  settings.script = SimulatedDfuProcess::Script::fail;
                  else if (a[0] == "busy")  settings.script = SimulatedDfuProcess::Script::busy;
                  else throw BadUsage();

                  for (size_t i = 1; i < a.size(); ++i)
                  {
                      const auto equals = a[i].find ('=');

                      if (equals == std::string::npos)
                          throw std::invalid_argument ("expected key=value, got " + a[i]);

                      const auto key = a[i].substr (0, equals);
                      const auto value = a[i].substr (equals + 1);

                      // A step is at least 1 byte, so a download cannot be set to advance by
                      // nothing; standing still is what the busy script is for. Idle polls may be
                      // 0.
                      if (key == "fail-image")        settings.failImage = (uint32_t) parseNumber (value, 0, 255, "image");
                      else if (key == "idle-polls")   settings.idlePolls = (int) parseNumber (value, 0, 1 << 20, "count");
                      else if (key == "step")         settings.step = (uint32_t) parseNumber (value, 1, 0x7fffffff, "step");
                      else if (key == "start-status") settings.startStatus = parseStatus (value);
                      else throw std::invalid_argument ("unknown key " + key);
                  }

                  // Applied only after each word has been read, so a bad key or value leaves the
                  // former settings and log in place.
                  s.dfu.configure (settings);
                  return std::string();
              } },

            { "dfu-log", "", 0, 0, "the firmware downloads started, oldest first",
              [] (Simulator& s, const Arguments&)
              {
                  std::string reply;

                  for (const auto& line : s.dfu.getLog())
                      reply += line + "\n";

                  return reply;
              } },
        };

        return commands;
    }

    // Lays out the command table in two columns. "help" has 4 characters and is padded with 35
    // blanks to column 39; a usage of 39 characters or more stays alone on its line, and its help
    // begins on the next one.
    std::string Simulator::getHelpText()
    {
        std::string text;

        for (const auto& command : getCommands())
        {
            auto line = usageOf (command);
            line += line.size() < helpColumn ? std::string (helpColumn - line.size(), ' ')
                                             : "\n" + std::string (helpColumn, ' ');

            // A line break inside a help text is followed by the same indent, so the table rows
            // can hold plain breaks without blanks of their own.
            for (const char c : std::string (command.help))
                line += c == '\n' ? "\n" + std::string (helpColumn, ' ') : std::string (1, c);

            text += line + "\n";
        }

        return text + "<device> is an instance id, a description's name, or the name or file it was plugged by\n"
                      "(the first plugged device of that name).\n";
    }

    // Runs one command line and reports success; `reply` holds the command's result or, when false
    // is returned, the error text. Exceptions derived from std::exception, thrown by the parsers
    // or the handlers, end here and do not reach the caller.
    bool Simulator::execute (const std::string& commandLine, std::string& reply)
    {
        const std::lock_guard guard (lock);
        reply.clear();
        // Done for every command, even one that only reads or fails. A needless new version merely
        // costs a remembered read its validity, whereas a missed one would keep an outdated answer
        // in use.
        stateMayHaveChanged();

        try
        {
            auto words = splitWords (commandLine);

            if (words.empty())
                throw std::invalid_argument ("empty command");

            const auto& commands = getCommands();
            const auto command = std::find_if (commands.begin(), commands.end(), [&] (const Command& c) { return words[0] == c.name; });

            if (command == commands.end())
                throw std::invalid_argument ("unknown command " + words[0] + " (try help)");

            const std::vector<std::string> arguments (words.begin() + 1, words.end());

            try
            {
                // Both limits leave out the command's name. "get" wants exactly 4 words, while
                // SIZE_MAX leaves the number of key=value words open.
                if (arguments.size() < command->minArguments || arguments.size() > command->maxArguments)
                    throw BadUsage();

                reply = command->run (*this, arguments);
            }
            catch (const BadUsage&)
            {
                // Caught in here because only at this point is the command known whose usage
                // belongs in the message. The new exception leaves the inner block and is turned
                // into the reply by the outer one.
                throw std::invalid_argument ("usage: " + usageOf (*command));
            }

            return true;
        }
        catch (const std::exception& e)
        {
            reply = e.what();
            return false;
        }
    }
}

// The settings page of every TAVRA action, speaking the Stream Deck inspector protocol: the host calls
// connectElgatoStreamDeckSocket, the page asks the plug-in for its choice lists ("sendToPlugin") and
// stores what the user picks as the action's settings ("setSettings"), decimal numbers as text.
"use strict";

// What each action's settings hold. A field takes its choices from the plug-in ("list") or from here
// ("choices"); "shown" hides it while another field's value makes it mean nothing.
const actionFields = {
  "com.maronel.tavra.mute": [
    { setting: "item", label: "Output", list: "get_item" },
  ],
  "com.maronel.tavra.volume": [
    { setting: "item", label: "Output", list: "get_item" },
    // A dial turns the volume (step 0); a key steps it up or down by one of the volume's steps.
    { setting: "step", label: "Key", keypadOnly: true, initial: "1",
      choices: [["1", "Volume up"], ["-1", "Volume down"]] },
  ],
  "com.maronel.tavra.speaker": [
    { setting: "item", label: "Speaker", list: "get_item" },
    { setting: "action", label: "Action", list: "get_action" },
  ],
  "com.maronel.tavra.group": [
    { setting: "item", label: "Group", list: "get_item" },
    { setting: "action", label: "Action", list: "get_action" },
  ],
  "com.maronel.tavra.clear": [
    { setting: "action", label: "Clear", list: "get_action" },
  ],
  "com.maronel.tavra.input-source": [
    { setting: "action", label: "Key", initial: "set",
      choices: [["set", "Selects one source"], ["step", "Steps through the sources"]] },
    { setting: "item", label: "Source", list: "get_item", shown: (s) => s.action !== "step" },
    { setting: "step", label: "Direction", initial: "1", shown: (s) => s.action === "step",
      choices: [["1", "Next source"], ["-1", "Previous source"]] },
  ],
  "com.maronel.tavra.profile": [
    { setting: "profile", label: "Profile", list: "get_profile" },
  ],
};

const fixedActionNotes = {
  "com.maronel.tavra.dim": "Turns the monitor output's dim on and off.",
  "com.maronel.tavra.mono": "Sums the master input to mono and back.",
  "com.maronel.tavra.polarity": "Inverts the master input's polarity and back.",
  "com.maronel.tavra.bypass": "Bypasses the room correction and back.",
  "com.maronel.tavra.reference": "Sets the master volume to the reference volume.",
};

const retryMs = 2000;
const maxRetries = 30;

const inspector = {
  socket: null,
  context: "",
  action: "",
  controller: "Keypad",
  settings: {},
  fields: [],
  lists: {},       // list event -> items [{label, value}], once answered
  retries: 0,
  retryTimer: null,
  settingsAsked: false,    // our "getSettings" is not answered yet
  choseSinceAsked: false,  // and the user chose since: the answer is older than what the host holds
};

function send(event, payload) {
  if (inspector.socket && inspector.socket.readyState === WebSocket.OPEN) {
    const message = { event, context: inspector.context, action: inspector.action };
    if (payload !== undefined) message.payload = payload;
    inspector.socket.send(JSON.stringify(message));
  }
}

function showStatus(text) {
  const status = document.getElementById("status");
  status.textContent = text;
  status.hidden = !text;
}

function fieldsOf(action, controller) {
  return (actionFields[action] || []).filter((f) => !(f.keypadOnly && controller === "Encoder"));
}

function build() {
  const container = document.getElementById("fields");
  container.textContent = "";

  for (const field of inspector.fields) {
    const row = document.createElement("div");
    row.className = "sdpi-item";
    row.id = field.setting + "-row";

    const label = document.createElement("div");
    label.className = "sdpi-item-label";
    label.textContent = field.label;

    const select = document.createElement("select");
    select.className = "sdpi-item-value";
    select.id = field.setting;
    select.addEventListener("change", () => choose(field, select.value));

    row.append(label, select);
    container.append(row);
  }

  showStatus(restingNote());
}

// What the page says once nothing is awaited: what an action without settings does.
function restingNote() {
  return inspector.fields.length === 0 ? fixedActionNotes[inspector.action] || "This action has no settings." : "";
}

function missingLists() {
  return [...new Set(inspector.fields.filter((f) => f.list && !inspector.lists[f.list]).map((f) => f.list))];
}

function optionsOf(field) {
  if (field.choices) return field.choices.map(([value, label]) => ({ value, label }));
  const items = inspector.lists[field.list];
  if (!items) return null;

  // Only items with a value: a malformed list offers what it can rather than breaking the page.
  return items.filter((item) => isObject(item) && item.value !== undefined && item.value !== null)
    .map((item) => ({ value: String(item.value), label: String(item.label === undefined || item.label === null ? item.value : item.label) }));
}

function render() {
  for (const field of inspector.fields) {
    const select = document.getElementById(field.setting);
    const row = document.getElementById(field.setting + "-row");
    row.hidden = field.shown ? !field.shown(inspector.settings) : false;

    const options = optionsOf(field);
    const current = inspector.settings[field.setting];
    select.textContent = "";

    if (options === null) {
      select.append(new Option("Waiting for the TAVRA…", ""));
      select.disabled = true;
      continue;
    }

    select.disabled = false;

    if (current === undefined || current === "")
      select.append(new Option("Choose…", "", true, true));

    for (const option of options)
      select.append(new Option(option.label, option.value, false, option.value === current));

    // A setting this device cannot show (another device's output, an empty profile slot) stays as it is.
    if (current !== undefined && current !== "" && !options.some((o) => o.value === current)) {
      const missing = new Option(field.label + " " + current + " (not on this TAVRA)", current, true, true);
      missing.disabled = true;
      select.append(missing);
    }

    select.value = current === undefined ? "" : current;
  }
}

function choose(field, value) {
  if (value === "") return;
  if (inspector.settingsAsked) inspector.choseSinceAsked = true;
  inspector.settings = Object.assign({}, inspector.settings, { [field.setting]: value });

  // A choice in one field may bring in a field whose value this page has never written.
  for (const other of inspector.fields)
    if (other.initial !== undefined && inspector.settings[other.setting] === undefined
        && (!other.shown || other.shown(inspector.settings)))
      inspector.settings[other.setting] = other.initial;

  if (inspector.controller === "Encoder" && inspector.action === "com.maronel.tavra.volume")
    inspector.settings.step = "0";

  send("setSettings", inspector.settings);
  render();
}

// Asks for the lists not answered yet, again every retryMs until all are.
function requestLists() {
  const missing = missingLists();

  if (missing.length === 0) {
    showStatus(restingNote());
    return;
  }

  for (const list of missing)
    send("sendToPlugin", { event: list });

  // The plug-in answers once it has the TAVRA; until then the requests go unanswered.
  if (++inspector.retries > maxRetries) {
    showStatus("No TAVRA answers. Start TAVRA Control with the TAVRA connected, then open these settings again.");
    return;
  }

  clearTimeout(inspector.retryTimer);
  inspector.retryTimer = setTimeout(requestLists, retryMs);
}

function received(message) {
  if (!isObject(message)) return;

  if (message.event === "sendToPropertyInspector") {
    const payload = isObject(message.payload) ? message.payload : {};
    if (typeof payload.event === "string" && Array.isArray(payload.items)) {
      inspector.lists[payload.event] = payload.items;
      render();

      // The others asked with this one are on their way: only the retry asks again.
      if (missingLists().length === 0) {
        clearTimeout(inspector.retryTimer);
        showStatus(restingNote());
      }
    }
  } else if (message.event === "didReceiveSettings") {
    // A busy host answers after the user chose: the host holds the choice, which the answer predates.
    const stale = inspector.settingsAsked && inspector.choseSinceAsked;
    inspector.settingsAsked = false;
    if (stale) return;

    inspector.settings = settingsOf(message.payload);
    render();
  }
}

// A JSON object (not null, not a list); anything else is taken as an empty one.
function isObject(value) {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

function settingsOf(payload) {
  return isObject(payload) && isObject(payload.settings) ? payload.settings : {};
}

function parseJson(text) {
  if (typeof text !== "string") return isObject(text) ? text : {};
  try {
    const parsed = JSON.parse(text);
    return isObject(parsed) ? parsed : {};
  } catch (e) {
    return {};
  }
}

// Called by the host once the page has loaded.
window.connectElgatoStreamDeckSocket = function (inPort, inUUID, inRegisterEvent, inInfo, inActionInfo) {
  const actionInfo = parseJson(inActionInfo);
  inspector.context = inUUID;
  inspector.action = typeof actionInfo.action === "string" ? actionInfo.action : "";
  inspector.controller = isObject(actionInfo.payload) && typeof actionInfo.payload.controller === "string"
    ? actionInfo.payload.controller : "Keypad";
  inspector.settings = settingsOf(actionInfo.payload);
  inspector.fields = fieldsOf(inspector.action, inspector.controller);
  build();
  render();

  const socket = new WebSocket("ws://127.0.0.1:" + inPort);
  inspector.socket = socket;

  socket.onopen = () => {
    socket.send(JSON.stringify({ event: inRegisterEvent, uuid: inUUID }));
    inspector.settingsAsked = true;
    send("getSettings");
    requestLists();
  };

  socket.onmessage = (event) => received(parseJson(event.data));
  socket.onclose = () => clearTimeout(inspector.retryTimer);
};

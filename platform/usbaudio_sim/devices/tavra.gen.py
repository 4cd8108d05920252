#!/usr/bin/env python3
"""Writes the simulated driver's device descriptions of the Audio Class devices next to this file:
tavra.json (product 0x000E), lumo.json (0x000A) and the malformed-*.json descriptors for tests.

The descriptions are data; this script is how they were made and the easiest way to change them
consistently (entity ids, descriptor lengths, default band records, slot checksums).
Run:  python3 tavra.gen.py
"""

import json, os, re, struct

HERE = os.path.dirname(os.path.abspath(__file__))

def hx(b): return ' '.join('%02x' % x for x in b)
def desc(*body): return bytes([len(body)+1]) + bytes(body)

def le(v, n, signed=False):
    return list(v.to_bytes(n, 'little', signed=signed))

def config(entities, interfaces_after=()):
    ac = b''.join(entities)
    header = desc(0x24, 1, 0x00, 0x02, 0x08, 0, 0, 0)  # wTotalLength patched below
    total = len(header) + len(ac)
    header = header[:6] + bytes(le(total, 2)) + header[8:]
    iface = desc(4, 0, 0, 0, 1, 1, 0x20, 0)
    body = [iface, header] + entities + list(interfaces_after)
    whole = 9 + sum(len(x) for x in body)
    cfgh = desc(2, *le(whole, 2), 2, 1, 0, 0x80, 50)
    return [hx(cfgh)] + [hx(x) for x in body]

def it(id, channels, clock, name, ttype=0x0101):
    return desc(0x24, 2, id, *le(ttype,2), 0, clock, channels, 0,0,0,0, 0, 0,0, name)
def ot(id, source, clock, name, ttype=0x0301):
    return desc(0x24, 3, id, *le(ttype,2), 0, source, clock, 0,0, name)
def fu(id, source, channels, name):
    # bmaControls for master + each channel (4 bytes each), then iFeature
    return desc(0x24, 6, id, source, *([0x0f,0,0,0]*(channels+1)), name)
def xu(id, code, sources, channels, name):
    return desc(0x24, 9, id, *le(code,2), len(sources), *sources, channels, 0,0,0,0, 0, 0, name)
def mu(id, sources, channels, name):
    return desc(0x24, 4, id, len(sources), *sources, channels, 0,0,0,0, 0, 0, 0, name)
def cs(id, attr, name):
    return desc(0x24, 10, id, attr, 0x07, 0, 0, name)
def csel(id, sources, name):
    return desc(0x24, 11, id, len(sources), *sources, 0x03, name)

def dfuRuntime(number, name, attributes=0x0D, transferSize=1024):
    """The firmware-update interface of a device in its application: DFU run-time mode with its functional
    descriptor (attributes: can download, manifestation tolerant, detaches by itself)."""
    iface = desc(4, number, 0, 0, 0xFE, 1, 1, name)
    functional = desc(0x21, attributes, *le(1000, 2), *le(transferSize, 2), *le(0x0110, 2))
    return [iface, functional]

def ctl(entity, selector, channels, size, value=0, signed=False, readOnly=False, setSize=0):
    c = {"entity": entity, "selector": selector}
    if isinstance(channels, int): c["channel"] = channels
    else: c["channels"] = list(channels)
    c["size"] = size
    if setSize: c["setSize"] = setSize
    if value: c["value"] = value
    if signed: c["signed"] = True
    if readOnly: c["readOnly"] = True
    return c

# Memory addresses of these devices count records, not bytes: "recordSize" is the number of bytes
# one address step covers (a band record 8, a coefficient set 20, a profile page 256, a meter bank
# its whole size), and "records" the addresses a region answers for (past its data: an empty reply).
# Text controls ("variableWidth") take any SET of 1 to 32 bytes and keep it zero-padded.

def ctlbytes(entity, selector, channel, b, variable=False):
    c = {"entity": entity, "selector": selector, "channel": channel, "bytes": hx(b)}
    if variable: c["variableWidth"] = True
    return c

def checksum(data):
    """The slot checksum the device keeps (profile slot unit, selector 10): CRC-32 register fed from the top."""
    r = 0xFFFFFFFF
    for byte in data:
        for bit in range(8):
            b = (byte >> bit) & 1
            out = r & 1
            r = (r >> 1) | (b << 31)
            if out: r ^= 0xEDB88320
    return (~r) & 0xFFFFFFFF

# ---------------------------------------------------------------- TAVRA
S = {1: "Maronel", 2: "TAVRA", 3: "TAV0000001",
     10: "INTERNAL", 11: "ADAT", 12: "AES", 13: "WORD CLOCK", 14: "AoIP", 15: "CLOCK SELECTOR", 16: "FIRMWARE UPDATE",
     20: "USB PLAYBACK", 21: "MIC IN", 22: "ADAT IN", 23: "DANTE IN", 24: "USB MIX PLAYBACK",
     25: "SPEAKERS", 26: "HEADPHONES", 27: "USB RECORD",
     30: "SYSTEM", 31: "ROOM CORRECTION", 32: "PROFILE MANAGER", 33: "PROFILE SLOTS",
     34: "CUE BUS", 35: "DSP INPUT", 36: "OUTPUTS", 37: "DSP ROUTER", 38: "OUTPUT ROUTER",
     39: "INPUTS", 40: "AES ROUTER", 41: "SOLO", 42: "MIXER"}
clocks = [(41, 3, 10), (42, 0, 11), (43, 0, 12), (44, 0, 13), (45, 0, 14)]
ents = [cs(i, a, n) for i, a, n in clocks] + [csel(40, [41,42,43,44,45], 15)]
ents += [it(1, 20, 40, 20), it(2, 2, 40, 21, 0x0201), it(3, 16, 40, 22, 0x0603), it(4, 16, 40, 23, 0x0603), it(5, 6, 40, 24)]
ents += [xu(58, 0x0110, [2, 3], 18, 39),          # input controls
         xu(51, 0x0111, [1, 3, 4], 16, 37),       # DSP router
         xu(71, 0x0112, [2, 3, 5], 6, 42),        # mixer
         fu(12, 71, 6, 34),                       # cue bus
         xu(14, 0x0113, [51], 16, 35),            # DSP input
         xu(65, 3, [14], 16, 31),                 # room correction
         xu(15, 0x0114, [65], 19, 36),            # outputs
         xu(70, 0x0115, [15], 17, 41),            # solo
         xu(54, 0x0116, [15, 71], 21, 38),        # output router
         xu(63, 0x0117, [15], 16, 40),            # AES router
         xu(60, 0, [], 1, 30),                    # system
         xu(66, 6, [], 1, 32),                    # profile manager
         xu(67, 4, [], 32, 33)]                   # profile slots
ents += [ot(20, 54, 40, 25), ot(21, 54, 40, 26, 0x0302), ot(22, 1, 40, 27, 0x0101)]

controls = []
# system unit 60
controls += [ctl(60, 6, 0, 4, 48000, True), ctl(60, 9, 0, 4, 0, True), ctl(60, 11, 0, 4, 0, True),
             ctl(60, 15, 0, 4, -20*256, True), ctl(60, 16, 0, 4, 0, True), ctl(60, 17, 0, 4, 0, True, True),
             ctl(60, 255, 0, 4, 0, True)]
# the renderer's layouts for the monitor controller: 10 the "names being replaced" flag (1 at power-up),
# 11 (above) the active layout's position, which the front panel changes, 12 one name per channel
controls += [ctl(60, 10, 0, 4, 1, True)] + [ctlbytes(60, 12, ch, bytes(32), True) for ch in range(8)]
# room correction 65
controls += [ctl(65, 6, list(range(1,17)), 4, 0, True), ctl(65, 33, list(range(1,17)), 4, 0, True),
             ctl(65, 34, range(17), 4, 0, True)]
# profile manager 66
controls += [ctl(66, 6, 0, 4, 0, True), ctl(66, 8, 0, 4, 0, True), ctl(66, 9, 0, 4, 0, True),
             ctl(66, 11, 0, 4, 0, True), ctl(66, 13, 0, 4, 0, True, True), ctl(66, 14, 0, 4, 0, True, True),
             ctlbytes(66, 7, 0, bytes(32), True), ctlbytes(66, 15, 0, bytes(32), True)]
# profile slots 67 and their memory
slotData = {}   # seeded below, once every setting of the device is described
names = {0: "STUDIO A", 1: "MIX ROOM", 2: "ATMOS 7.1.4"}
memory = []
for slot in range(32):
    name = names.get(slot, "").encode() + b'\0'
    controls.append(ctlbytes(67, 6, slot, name.ljust(32, b'\0'), True))
    controls.append(ctl(67, 7, slot, 4, slot, True))
    controls.append(ctl(67, 9, slot, 4, 1 if slot in slotData else 0, True, True))
    controls.append(ctl(67, 10, slot, 4, checksum(slotData.get(slot, b'')), False, True))
# Every slot answers for its 144 pages and holds up to all of them; past its data the replies are
# short or empty. The device keeps each slot's checksum and validity with its data.
for slot in range(32):
    memory.append({"entity": 66, "offset": slot << 8, "recordSize": 256, "records": 144, "growable": True,
                   "bytes": hx(slotData.get(slot, b''))})
# cue bus FU 12
controls += [ctl(12, 1, range(7), 4, 0, True), ctl(12, 2, range(7), 4, 0, True)]
# DSP input 14
controls += [ctl(14, 2, 0, 4, -20*256, True), ctl(14, 9, 0, 4, 0, True), ctl(14, 13, 0, 4, 0, True)]
memory.append({"entity": 14, "offset": 0, "recordSize": 32, "bytes": hx(b''.join(struct.pack('<H', 1000*(i+1)) for i in range(16)))})
# outputs 15
controls += [ctl(15, 1, range(19), 4, 0, True),
             ctl(15, 2, range(17), 4, 0, True), ctl(15, 2, [17, 18], 4, 205, True),
             ctl(15, 8, range(17), 4, 0, True), ctl(15, 10, 0, 4, 0, True), ctl(15, 11, 0, 4, -10*256, True),
             ctl(15, 12, 0, 4, 0, True), ctl(15, 40, list(range(1,17)), 4, 1, True)]
memory.append({"entity": 15, "offset": 0, "recordSize": 32, "bytes": hx(b''.join(struct.pack('<H', 900*(i+1)) for i in range(16)))})
# DSP router 51 (written one byte per channel)
controls += [{"entity": 51, "selector": 6, "channel": c, "size": 1, "value": c} for c in range(16)]
# output router 54
controls += [ctl(54, 6, 0, 4, 0, True), ctl(54, 6, 17, 4, 0, True), ctl(54, 6, 18, 4, 1, True),
             ctl(54, 6, 19, 4, 0, True), ctl(54, 6, 20, 4, 1, True)]
# input unit 58
controls += [ctl(58, 7, [0, 1], 4, 0, True), ctl(58, 6, [0, 1], 4, 0, True), ctl(58, 10, [0, 1], 4, 0, True),
             ctl(58, 12, range(18), 4, 0, True),
             ctl(58, 13, range(18), 4, 0, True, setSize=2)]   # boost: written as 2 bytes, read back as 4 signed
# AES router 63
controls += [{"entity": 63, "selector": 6, "channel": c, "size": 4, "value": c, "signed": True} for c in range(16)]
# solo 70: channel 0 is the count of soloed outputs, and writing 0 to it clears them
controls += [dict(ctl(70, 6, 0, 4, 0, True), counts=list(range(1, 17))), ctl(70, 6, range(1, 17), 4, 0, True)]
# mixer 71: 24 inputs x 3 mixes
controls += [ctl(71, 6, range(72), 4, 0, True), ctl(71, 7, range(72), 2, 0, True), ctl(71, 8, range(24), 4, 0, True),
             ctl(71, 9, range(24), 4, 0, True), ctl(71, 10, range(24), 4, 0, True)]
memory.append({"entity": 71, "offset": 1, "recordSize": 12, "bytes": hx(b''.join(struct.pack('<H', 500*(i+1)) for i in range(6)))})
memory.append({"entity": 71, "offset": 0, "recordSize": 48, "bytes": hx(b''.join(struct.pack('<H', 100*(i+1)) for i in range(24)))})
# clock entities; the internal clock's sampling frequency answers RANGE with the rates it runs at
rates = [44100, 48000, 88200, 96000]
for i, (cid, _, _) in enumerate(clocks):
    controls.append(dict(ctl(cid, 1, 0, 4, 48000), range=[[r, r, 0] for r in rates]) if i == 0 else ctl(cid, 1, 0, 4, 48000))
    controls.append(ctl(cid, 2, 0, 1, 1 if i == 0 else 0))
controls.append(ctl(40, 1, 0, 1, 1))
# room-correction memory: band records and coefficient sets
freqs = [50,100,200,400,800,1600,3200,6400,7000,8000,9000,10000,11000,12000,13000,14000,15000]
def rec(t, f, g, q): return struct.pack('<BBHhh', t, 0, f, g, q)
records = b''.join(rec(8 if b < 8 else 11, freqs[b], 0, 512) for b in range(17))
records += rec(4, 25, 0, 181) + rec(6, 12800, 0, 181) + rec(6, 12800, 0, 181) + rec(11, 100, 0, 139) + rec(11, 100, 0, 334)
passThrough = struct.pack('<iiiii', 1 << 30, 0, 0, 0, 0) * 20
for c in range(1, 17):
    # A recall changes them from the device side: the channel's notice of its records (9) or sets (8) is queued.
    memory.append({"entity": 65, "offset": c << 8, "recordSize": 8, "bytes": hx(records), "notice": [9, c]})
    for r in range(4):
        memory.append({"entity": 65, "offset": 0x8000 | (c << 8) | (r << 5), "recordSize": 20, "bytes": hx(passThrough), "notice": [8, c]})

# Values the outputs, routers and DSP input take; the device stalls a SET beyond them.
def limit(entity, selector, channels, lo, hi):
    for c in [c for c in controls if c["entity"] == entity and c["selector"] == selector]:
        own = c["channels"] if "channels" in c else [c["channel"]]
        inside = [x for x in own if x in channels]
        if not inside: continue
        outside = [x for x in own if x not in channels]
        if outside:
            controls.insert(controls.index(c) + 1, dict(c, channels=outside))
        c.pop("channel", None); c.pop("channels", None)
        if len(inside) == 1: c["channel"] = inside[0]
        else: c["channels"] = inside
        c["range"] = [[lo, hi, 1]]
dB = 256
limit(14, 2, [0], -127*dB, 0); limit(14, 9, [0], 0, 1); limit(14, 13, [0], 0, 1)
limit(15, 1, range(19), 0, 1); limit(15, 2, [0], -128*dB, 0); limit(15, 2, range(1, 17), -12*dB, 12*dB)
limit(15, 2, [17, 18], 0, 255); limit(15, 8, [0], 0, 100*dB); limit(15, 8, range(1, 17), 0, 75*dB)
limit(15, 10, [0], 0, 1); limit(15, 11, [0], -40*dB, 0); limit(15, 40, range(1, 17), 0, 1)
limit(70, 6, [0], 0, 0); limit(70, 6, range(1, 17), 0, 1)
limit(51, 6, range(16), 0, 126); limit(54, 6, [0], 0, 3); limit(54, 6, [17, 18, 19, 20], 0, 85); limit(63, 6, range(16), -1, 15)

# The preset slots hold a whole set of settings of their own, as a device's slots do: every control and
# memory region of the settings units, one record each as the device saves them (SimulatedProfileManager:
# a control's entity, selector, channel, length and bytes; a region's 0xff, entity, 4-byte address,
# 4-byte length and bytes). STUDIO A holds the settings the device comes with; MIX ROOM and ATMOS 7.1.4
# their own left and right speaker trims, left delay and room-correction band 0 gains. The coefficient
# sets stay pass-through.
settingsUnits = [14, 15, 54, 65]
def controlBytes(c):
    if "bytes" in c: return bytes.fromhex(c["bytes"].replace(' ', ''))
    return bytes(le(c.get("value", 0), c["size"], c.get("signed", False)))

def slotSettings(values={}, bandGain=0):
    """values: {(entity, selector, channel): value} over the device's own; bandGain: band 0's gain of the
    left and right speakers' room-correction channels in dB."""
    found = {}
    for c in controls:
        if c["entity"] not in settingsUnits: continue
        for ch in (c["channels"] if "channels" in c else [c["channel"]]):
            b = controlBytes(c)
            if (c["entity"], c["selector"], ch) in values:
                b = bytes(le(values[(c["entity"], c["selector"], ch)], c["size"], True))
            found[(c["entity"], c["selector"], ch)] = b
    data = b''
    for unit in settingsUnits:
        for (e, sel, ch) in sorted(k for k in found if k[0] == unit):
            data += bytes([e, sel, ch, len(found[(e, sel, ch)])]) + found[(e, sel, ch)]
    for m in memory:
        if m["entity"] not in settingsUnits: continue
        b = bytes.fromhex(m["bytes"].replace(' ', ''))
        if m["entity"] == 65 and m["offset"] >> 8 in (1, 2):
            b = b[:4] + struct.pack('<h', bandGain * dB) + b[6:]
        data += bytes([0xff, m["entity"]]) + struct.pack('<II', m["offset"], len(b)) + b
    return data

# A few values each: a recall changes fewer settings than the device's change queue holds (64), so that
# every change record of a panel's recall reaches the host.
slotData = {0: slotSettings(),
            1: slotSettings({(15, 2, 1): -2 * dB, (15, 2, 2): -2 * dB, (15, 8, 1): dB // 2}, -3),
            2: slotSettings({(15, 2, 1): -1 * dB, (15, 2, 2): -1 * dB, (15, 8, 1): dB}, 2)}
for c in controls:
    if c["entity"] == 67 and c["selector"] in (9, 10):
        slot = c["channel"]
        c["value"] = (1 if slot in slotData else 0) if c["selector"] == 9 else checksum(slotData.get(slot, b''))
        if not c["value"]: c.pop("value")
for m in memory:
    if m["entity"] == 66:
        m["bytes"] = hx(slotData.get(m["offset"] >> 8, b''))

tavra = {
  "name": "TAVRA",
  "vendorId": 0x0A1B, "productId": 0x000E, "bcdDevice": 0x0114,
  "serialNumber": "TAV0000001", "productName": "TAVRA",
  "configurationDescriptor": config(ents, dfuRuntime(1, 16)),
  "strings": {str(k): v for k, v in S.items()},
  "controls": controls,
  "memory": memory,
  "changeQueue": {"entity": 60, "selector": 13},
  "clockSources": [{"id": i + 1, "unitId": cid, "selectorPin": i + 1, "valid": i == 0, "name": S[n]} for i, (cid, _, n) in enumerate(clocks)],
  "currentClockSource": 1, "clockSelector": 40,
  "sampleRates": rates, "sampleRate": 48000,
  # the system unit's sample rate, reset all and reboot; the profile operations and the settings a profile holds
  "systemUnit": 60,
  "profileManager": {"managerUnit": 66, "slotUnit": 67, "settingsUnits": [14, 15, 54, 65]}
}

# ---------------------------------------------------------------- Lumo
L = {1: "Maronel", 2: "Lumo", 10: "INTERNAL", 20: "ANALOG IN", 21: "USB PLAYBACK", 22: "INPUTS", 23: "OUTPUTS",
     24: "MIXER", 25: "SYSTEM", 26: "LINE OUT"}
lents = [cs(41, 3, 10), it(1, 4, 41, 20, 0x0201), it(2, 2, 41, 21),
         fu(58, 1, 4, 22), fu(59, 2, 2, 23), mu(50, [1, 2], 2, 24), xu(62, 0, [], 1, 25), ot(20, 59, 41, 26, 0x0301)]
lcontrols = [ctl(58, 0, range(4), 4, 0, True), ctl(58, 1, range(4), 4, -8*256, True),
             ctl(59, 0, range(2), 4, -127*256, True), ctl(59, 1, range(2), 4, 0, True),
             ctl(41, 1, 0, 4, 48000), ctl(41, 2, 0, 1, 1)]
lumo = {
  "name": "Lumo", "vendorId": 0x0A1B, "productId": 0x000A, "bcdDevice": 0x0100,
  "serialNumber": "LUMO000001", "productName": "Lumo",
  "configurationDescriptor": config(lents),
  "strings": {str(k): v for k, v in L.items()},
  "controls": lcontrols,
  "memory": [{"entity": 50, "offset": 1, "recordSize": 4, "bytes": hx(struct.pack('<2H', 700, 800))},
             {"entity": 50, "offset": 0, "recordSize": 12, "bytes": hx(struct.pack('<6H', 100, 200, 300, 400, 500, 600))}],
  "changeQueue": {"entity": 62, "selector": 6},
  "clockSources": [{"id": 1, "unitId": 41, "valid": True, "name": "INTERNAL"}],
  "currentClockSource": 1,
  "sampleRates": [44100, 48000], "sampleRate": 48000
}

def write(name, d):
    text = json.dumps(d, indent=1)
    # one control, region or clock per line keeps the file readable
    text = re.sub(r'\{\n\s*("(entity|id)"[^{}]*?)\n\s*\}', lambda m: '{' + ' '.join(l.strip() for l in m.group(1).split('\n')) + '}', text)
    text = re.sub(r'\[\n\s*([-0-9,\s]+?)\n\s*\]', lambda m: '[' + ' '.join(l.strip() for l in m.group(1).split('\n')) + ']', text)
    open(os.path.join(HERE, name), 'w').write(text + '\n')

write('tavra.json', tavra)
write('lumo.json', lumo)

# ---------------------------------------------------------------- malformed
def bare(name, pid, cfg):
    return {"name": name, "vendorId": 0x0A1B, "productId": pid, "serialNumber": name, "productName": name,
            "configurationDescriptor": cfg, "strings": {"2": name}, "acceptUnknownControls": True}

cycle = config([it(1, 2, 0, 0), fu(12, 13, 2, 0), fu(13, 14, 2, 0), fu(14, 12, 2, 0), fu(15, 15, 2, 0),
                mu(10, [12, 1], 2, 0), xu(60, 0, [], 1, 0)])
write('malformed-cycle.json', bare("malformed cycle", 0x0F01, cycle))

good = config([it(1, 2, 0, 0), xu(60, 0, [], 1, 0)])
# cut in the middle of the extension unit
flat = bytes.fromhex(''.join(x.replace(' ', '') for x in good))
write('malformed-truncated.json', bare("malformed truncated", 0x0F02, [hx(flat[:-5])]))
# a zero length byte in the middle of the block
zero = config([it(1, 2, 0, 0)]) + ["00 24 02 09"] + [hx(it(2, 2, 0, 0))]
write('malformed-zero-length.json', bare("malformed zero length", 0x0F03, zero))
# header claiming far more than there is, and a descriptor whose length runs past the end
over = config([it(1, 2, 0, 0)])
overBytes = bytes.fromhex(''.join(x.replace(' ', '') for x in over))
overBytes = bytearray(overBytes)
hdr = 9 + 9   # config header + interface descriptor
overBytes[hdr + 6] = 0xff; overBytes[hdr + 7] = 0xff
write('malformed-overlong.json', bare("malformed overlong", 0x0F04, [hx(overBytes) + " ff 24 02 07 01 01"]))

"""Windows virtual-key codes by name, for Helper.tap/key_down/key_up."""

VK = {
    "backspace": 0x08,
    "tab": 0x09,
    "return": 0x0D,
    "enter": 0x0D,
    "shift": 0x10,
    "control": 0x11,
    "alt": 0x12,
    "caps_lock": 0x14,
    "escape": 0x1B,
    "space": 0x20,
    "page_up": 0x21,
    "page_down": 0x22,
    "end": 0x23,
    "home": 0x24,
    "left": 0x25,
    "up": 0x26,
    "right": 0x27,
    "down": 0x28,
    "delete": 0x2E,
    "f1": 0x70,
    "f4": 0x73,
    "f10": 0x79,
    "num_lock": 0x90,
    "scroll_lock": 0x91,
    "lshift": 0xA0,
    "apps": 0x5D,
}


def key_code(key):
    """A virtual-key code from an int, a name of VK, or a single letter/digit."""
    if isinstance(key, int):
        return key
    name = key.lower()
    if name in VK:
        return VK[name]
    if len(key) == 1 and key.isalnum():
        return ord(key.upper())
    raise ValueError(f"unknown key {key!r}; use a code or one of {sorted(VK)}")

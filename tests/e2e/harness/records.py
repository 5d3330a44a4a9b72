"""JSON objects from the helper with attribute access."""


class Record(dict):
    """A dict whose keys can also be read as attributes.

    ``w.text`` is ``w["text"]``; the key "class" is also ``w.cls``. A key
    wins over a dict method of the same name (``combo.items`` is the list of
    items, ``key.values`` the registry values); a missing key read as an
    attribute raises AttributeError.
    """

    def __getattribute__(self, name):
        if not name.startswith("__"):
            key = "class" if name == "cls" else name
            if dict.__contains__(self, key):
                return dict.__getitem__(self, key)
        return super().__getattribute__(name)

    def __getattr__(self, name):
        raise AttributeError(name)


def to_records(value):
    """Turn the dicts inside a parsed JSON value into Records."""
    if isinstance(value, dict):
        return Record({k: to_records(v) for k, v in value.items()})
    if isinstance(value, list):
        return [to_records(v) for v in value]
    return value

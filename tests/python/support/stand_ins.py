"""Objects that stand in for a UUID or an integer where the module reads one."""


class HasInt:
    """Stands in for a UUID: the module reads any object through its `int` attribute."""

    def __init__(self, value):
        self.int = value


class Index:
    """Stands in for an integer through __index__ only, as numpy's integers do."""

    def __init__(self, value):
        self.value = value

    def __index__(self):
        return self.value


class RaisingInt:
    """An object whose `int` attribute raises a new `error(message)` each time it is read
    (a new one, so no traceback from an earlier read keeps references alive)."""

    def __init__(self, error, message):
        self.error, self.message = error, message

    @property
    def int(self):
        raise self.error(self.message)

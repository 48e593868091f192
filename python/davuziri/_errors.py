"""The exception the Python layer adds; imports nothing so the package stays light."""


class ParseError(ValueError):
    """An input graph could not be read.

    ``input`` is ``"data"``, ``"shapes"`` or ``"ontology"``; ``path`` the file
    (``None`` for bytes and graphs); ``line`` and ``column`` count from 1 and
    are ``None`` where the reader did not say.
    """

    def __init__(self, message: str, *, input: str, path: str | None = None,
                 line: int | None = None, column: int | None = None) -> None:
        super().__init__(message)
        self.input = input
        self.path = path
        self.line = line
        self.column = column

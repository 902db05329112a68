"""The exceptions of torvex."""

from __future__ import annotations


class Error(Exception):
    """A failure of torvex: the message, the file concerned and the cause
    the layer that found it gave (the system's reason, the reader's
    "expected X, found Y at offset N", the codec's)."""

    def __init__(self, message: str, file: str | None = None, cause: str | None = None,
                 errno: int | None = None, position: int | None = None) -> None:
        super().__init__(message)
        self.message = message
        self.file = file
        self.cause = cause
        self.errno = errno
        self.position = position

    def __str__(self) -> str:
        text = self.message
        if self.file:
            text += f" ({self.file}"
            if self.cause:
                text += f": {self.cause}"
            text += ")"
        elif self.cause:
            text += f" ({self.cause})"
        return text


class ReadError(Error):
    """A file that cannot be opened or read as what its name says."""


class WriteError(Error):
    """A record that cannot be written."""


class ConversionError(Error):
    """A conversion that failed; ``failures`` holds every failure of the run
    in order, the last one the failure that stopped it."""

    def __init__(self, message: str, file: str | None = None, cause: str | None = None,
                 errno: int | None = None, position: int | None = None,
                 failures: list[Error] | None = None) -> None:
        super().__init__(message, file, cause, errno, position)
        self.failures = failures or []

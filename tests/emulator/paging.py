"""Page tokens of the emulated listings: an opaque text that carries the offset of the next page."""

from __future__ import annotations

import base64


class BadToken(ValueError):
    pass


def encode(offset: int, scope: str) -> str:
    return base64.urlsafe_b64encode(f"tv-emulator|{scope}|{offset}".encode()).decode()


def decode(token: str | None, scope: str) -> int:
    if token is None or token == "":
        return 0
    try:
        text = base64.urlsafe_b64decode(token.encode()).decode()
        prefix, token_scope, offset = text.split("|")
        if prefix != "tv-emulator" or token_scope != scope:
            raise ValueError(text)
        return int(offset)
    except ValueError:
        raise BadToken(token) from None


def page(items: list, token: str | None, size: int, scope: str, stuck: bool = False) -> tuple[list, str | None]:
    """One page of items and the token of the next one (None after the last page). A stuck
    listing answers every token with that same token, and its first page with a token however
    few the items, so a client that trusts the service pages forever."""
    start = decode(token, scope)
    size = max(1, int(size))
    end = start + size
    if stuck:
        return items[start:end], token or encode(end, scope)
    return items[start:end], (encode(end, scope) if end < len(items) else None)


def sticks(stuck_listing: str, key: str, detail: str | None = None) -> bool:
    """Whether the `stuck_listing` setting names this listing: its "<service>.<Operation>" key, or
    the key and "/<detail>" (a Cloud Control type, an ECR Public repository)."""
    return bool(stuck_listing) and stuck_listing in (key, f"{key}/{detail}")

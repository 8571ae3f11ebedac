"""The emulator's run-time settings, request counts and fault plan, shared by all request threads.

Faults come from one random generator with a fixed random state, drawn once per request under a
lock, so a given sequence of requests always meets the same faults. Rules fault chosen
operations deterministically: a rule skips its first `after` matching requests and then faults
the next `times` ones (all of them when `times` is absent).
"""

from __future__ import annotations

import random
import threading
from collections import Counter
from dataclasses import dataclass, field

from org_accounts import ACCOUNT_FIELDS

FAULT_KINDS = ("throttle", "500", "503", "drop")
DEFAULT_REGIONS = ["us-east-1", "eu-west-1"]


@dataclass
class FaultRule:
    match: str  # "<service>.<Operation>", "<service>.*" or "*"
    kind: str  # a FAULT_KINDS entry, "error" with status, code and message, or "hold" (see EmulatorState.hold)
    after: int = 0
    times: int | None = None
    status: int = 400
    code: str = ""
    message: str = ""
    seen: int = 0

    def matches(self, key: str) -> bool:
        if self.match in ("*", key):
            return True
        return self.match.endswith(".*") and key.startswith(self.match[:-1])

    def take(self, key: str) -> bool:
        if not self.matches(key):
            return False
        self.seen += 1
        if self.seen <= self.after:
            return False
        return self.times is None or self.seen <= self.after + self.times


@dataclass
class Settings:
    latency_ms: float = 0.0
    fault_rate: float = 0.0
    fault_kinds: list[str] = field(default_factory=lambda: ["throttle"])
    fault_operations: list[str] = field(default_factory=list)  # empty: every operation
    random_state: int = 0
    page_size: int = 5
    org_page_size: int = 20
    regions: list[str] = field(default_factory=lambda: list(DEFAULT_REGIONS))
    checks: bool = False
    role_checks: bool = True
    stuck_listing: str = ""  # a listing that answers every page token with the same token
    org_account_fields: str = "both"  # org_accounts.ACCOUNT_FIELDS
    closing_accounts: list[str] = field(default_factory=list)  # account ids answered as PENDING_CLOSURE
    clock_offset_s: float = 0.0  # the emulator's clock ahead of the machine's (clock.py)
    credential_lifetime_s: float = 0.0  # > 0: AssumeRole credentials expire that long after issue
    credential_lifetime_roles: list[str] = field(default_factory=list)  # role ARNs it applies to; empty: all


class EmulatorState:
    def __init__(self, page_size: int = 5, regions: list[str] | None = None) -> None:
        self._lock = threading.Lock()
        self._defaults = Settings(page_size=page_size, regions=list(regions or DEFAULT_REGIONS))
        self.settings = Settings(**vars(self._defaults))
        self._rng = random.Random(0)
        self._rules: list[FaultRule] = []
        self._counts: Counter[str] = Counter()
        self._released = threading.Event()
        self._held = 0

    # ---- settings ----

    def configure(self, changes: dict) -> dict:
        with self._lock:
            known = vars(self.settings)
            unknown = [k for k in changes if k not in known and k != "rules"]
            if unknown:
                raise ValueError(f"unknown settings: {', '.join(sorted(unknown))}")
            if changes.get("org_account_fields", "both") not in ACCOUNT_FIELDS:
                raise ValueError(f"unknown org_account_fields: {changes['org_account_fields']}")
            for name, value in changes.items():
                if name != "rules":
                    setattr(self.settings, name, value)
            bad_kinds = [k for k in self.settings.fault_kinds if k not in FAULT_KINDS]
            if bad_kinds:
                raise ValueError(f"unknown fault kinds: {', '.join(bad_kinds)}")
            if "random_state" in changes or "fault_rate" in changes or "fault_kinds" in changes:
                self._rng = random.Random(self.settings.random_state)
            if "rules" in changes:
                self._rules = [FaultRule(**rule) for rule in changes["rules"] or []]
                self._released = threading.Event()
            return self.describe()

    def describe(self) -> dict:
        described = dict(vars(self.settings))
        described["rules"] = [dict(vars(rule)) for rule in self._rules]
        return described

    def reset(self) -> None:
        with self._lock:
            self.settings = Settings(**vars(self._defaults))
            self._rng = random.Random(0)
            self._rules = []
            self._counts.clear()
            self._released = threading.Event()

    # ---- counts ----

    def count(self, key: str) -> None:
        with self._lock:
            self._counts[key] += 1

    def counts(self) -> dict[str, int]:
        with self._lock:
            return dict(self._counts)

    def reset_counts(self) -> None:
        with self._lock:
            self._counts.clear()

    # ---- held requests ----

    def hold(self) -> None:
        """A request that met a "hold" rule waits here until the control API releases the held
        requests (or 300 s pass, so a failed test never leaves one hanging), then is answered."""
        with self._lock:
            self._held += 1
        self._released.wait(timeout=300)
        with self._lock:
            self._held -= 1

    def release_held(self) -> dict:
        self._released.set()
        return {}

    def held(self) -> int:
        with self._lock:
            return self._held

    # ---- faults ----

    def fault_for(self, key: str) -> FaultRule | None:
        """The fault this request meets, if any: a matching rule first, then the random rate."""
        with self._lock:
            for rule in self._rules:
                if rule.take(key):
                    return rule
            settings = self.settings
            if settings.fault_rate <= 0:
                return None
            if settings.fault_operations and not any(
                FaultRule(match=m, kind="").matches(key) for m in settings.fault_operations
            ):
                return None
            if self._rng.random() >= settings.fault_rate:
                return None
            return FaultRule(match=key, kind=self._rng.choice(settings.fault_kinds))

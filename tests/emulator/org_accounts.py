"""The account record of Organizations in the shape AWS answers it.

Organizations retired the account's `Status` for `State` (PENDING_ACTIVATION, ACTIVE, SUSPENDED,
PENDING_CLOSURE, CLOSED). moto answers both fields; the `org_account_fields` setting picks what
reaches the client: "both" (moto as is, as during the transition), "state" (AWS today: no
`Status`) or "status" (AWS before `State` existed: no `State`). moto closes an account to
SUSPENDED at once; the `closing_accounts` setting answers the accounts it names as AWS does in the
days after CloseAccount, PENDING_CLOSURE in whichever of the two fields is answered.
"""

from __future__ import annotations

import json

from wire import Response

ACCOUNT_FIELDS = ("both", "state", "status")
_DROPPED = {"both": (), "state": ("Status",), "status": ("State",)}


def reshape(response: Response, fields: str, closing: list[str] | None = None) -> Response:
    """The ListAccounts or DescribeAccount answer with the account fields of `fields` only, the
    accounts of `closing` pending closure."""
    dropped = _DROPPED[fields]
    if response.status != 200 or not (dropped or closing):
        return response
    body = json.loads(response.body or b"{}")
    accounts = body.get("Accounts") or []
    if isinstance(body.get("Account"), dict):
        accounts = [body["Account"]]
    for account in accounts:
        if account.get("Id") in (closing or ()):
            account.update(State="PENDING_CLOSURE", Status="PENDING_CLOSURE")
        for name in dropped:
            account.pop(name, None)
    return Response(response.status, response.headers, json.dumps(body).encode())

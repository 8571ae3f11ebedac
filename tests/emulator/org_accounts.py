"""The account record of Organizations in the shape AWS answers it.

Organizations retired the account's `Status` for `State` (PENDING_ACTIVATION, ACTIVE, SUSPENDED,
PENDING_CLOSURE, CLOSED). moto answers both fields; the `org_account_fields` setting picks what
reaches the client: "both" (moto as is, as during the transition), "state" (AWS today: no
`Status`) or "status" (AWS before `State` existed: no `State`).
"""

from __future__ import annotations

import json

from wire import Response

ACCOUNT_FIELDS = ("both", "state", "status")
_DROPPED = {"both": (), "state": ("Status",), "status": ("State",)}


def reshape(response: Response, fields: str) -> Response:
    """The ListAccounts or DescribeAccount answer with the account fields of `fields` only."""
    dropped = _DROPPED[fields]
    if response.status != 200 or not dropped:
        return response
    body = json.loads(response.body or b"{}")
    accounts = body.get("Accounts") or []
    if isinstance(body.get("Account"), dict):
        accounts = [body["Account"]]
    for account in accounts:
        for name in dropped:
            account.pop(name, None)
    return Response(response.status, response.headers, json.dumps(body).encode())

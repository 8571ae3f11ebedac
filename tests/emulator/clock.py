"""The emulated AWS's own clock, which a test may set off from the machine's (the setting
`clock_offset_s`): answers carry it in their Date header, and a signed request whose X-Amz-Date is
more than five minutes from it is refused as AWS refuses it in each protocol (S3's
RequestTimeTooSkewed, EC2's RequestExpired, "Signature expired" from the query and JSON services).
Refusals are counted under SKEW_REFUSALS."""

from __future__ import annotations

import time
from calendar import timegm

from wire import Request, Response, error_response

SKEW_LIMIT_S = 300
SKEW_REFUSALS = "emulator.SkewRefusals"
_AMZ_DATE = "%Y%m%dT%H%M%SZ"


def now(offset_s: float) -> float:
    return time.time() + offset_s


def skew_refusal(request: Request, offset_s: float) -> Response | None:
    amz_date = request.headers.get("x-amz-date", "")
    try:
        signed = timegm(time.strptime(amz_date, _AMZ_DATE))
    except ValueError:
        return None  # unsigned, or signed in another way: not this check's business
    server = now(offset_s)
    if abs(signed - server) <= SKEW_LIMIT_S:
        return None
    protocol = request.protocol
    if protocol == "rest-xml":
        return error_response(request, 403, "RequestTimeTooSkewed",
                              "The difference between the request time and the current time is too large.")
    if protocol == "ec2":
        return error_response(request, 400, "RequestExpired", "Request has expired.")
    stamp = lambda t: time.strftime(_AMZ_DATE, time.gmtime(t))  # noqa: E731
    if signed < server:
        message = (f"Signature expired: {amz_date} is now earlier than {stamp(server - SKEW_LIMIT_S)} "
                   f"({stamp(server)} - 5 min.)")
    else:
        message = (f"Signature not yet current: {amz_date} is still later than {stamp(server + SKEW_LIMIT_S)} "
                   f"({stamp(server)} + 5 min.)")
    if protocol == "query":
        return error_response(request, 403, "SignatureDoesNotMatch", message)
    return error_response(request, 403 if protocol == "rest-json" else 400, "InvalidSignatureException", message)

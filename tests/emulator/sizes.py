"""Stored sizes where moto's are missing or wrong: the sizes a test sets, put into moto's answers.

moto reports every EFS file system and DynamoDB table as empty, ECR images with the size of their
manifest's config, and S3 buckets without their region in ListBuckets; it also makes up an S3
storage metric for every bucket in every region, where AWS publishes one a day in the bucket's own
region, so the layer switches that off and the tests put the metrics they want with PutMetricData.
"""

from __future__ import annotations

import json
import threading
import xml.etree.ElementTree as ElementTree
from urllib.parse import parse_qsl

import paging
from wire import Request, Response, error_response


def stop_made_up_bucket_metrics() -> None:
    from moto.s3.models import S3Backend

    S3Backend.get_cloudwatch_metrics = classmethod(lambda cls, account_id, region: [])  # type: ignore[assignment]


class SetSizes:
    def __init__(self) -> None:
        self._lock = threading.Lock()
        self.reset()

    def reset(self) -> None:
        with self._lock:
            self.file_systems: dict[str, int] = {}  # file system id -> bytes
            self.tables: dict[str, dict] = {}  # "account/region/table" -> {"bytes": n, "indexes": {name: n}}
            self.images: dict[str, int] = {}  # ECR image digest -> bytes

    def set(self, body: dict) -> dict:
        with self._lock:
            self.file_systems.update({k: int(v) for k, v in body.get("file_systems", {}).items()})
            self.tables.update(body.get("tables", {}))
            self.images.update({k: int(v) for k, v in body.get("images", {}).items()})
        return {}

    # ---- answers ----

    def file_systems_answer(self, answer: Response) -> Response:
        if answer.status != 200:
            return answer
        parsed = json.loads(answer.body or b"{}")
        for fs in parsed.get("FileSystems") or []:
            size = self.file_systems.get(fs.get("FileSystemId"), 0)
            fs["SizeInBytes"] = {"Value": size, "ValueInStandard": size, "ValueInIA": 0, "ValueInArchive": 0}
        return Response(answer.status, answer.headers, json.dumps(parsed).encode())

    def table_answer(self, answer: Response, account_id: str, region: str) -> Response:
        if answer.status != 200:
            return answer
        parsed = json.loads(answer.body or b"{}")
        table = parsed.get("Table") or {}
        sizes = self.tables.get(f"{account_id}/{region}/{table.get('TableName')}", {})
        table["TableSizeBytes"] = int(sizes.get("bytes", 0))
        for index in table.get("GlobalSecondaryIndexes") or []:
            index["IndexSizeBytes"] = int(sizes.get("indexes", {}).get(index.get("IndexName"), 0))
        return Response(answer.status, answer.headers, json.dumps(parsed).encode())

    def images_answer(self, answer: Response) -> Response:
        if answer.status != 200:
            return answer
        parsed = json.loads(answer.body or b"{}")
        for image in parsed.get("imageDetails") or []:
            if image.get("imageDigest") in self.images:
                image["imageSizeInBytes"] = self.images[image["imageDigest"]]
        return Response(answer.status, answer.headers, json.dumps(parsed).encode())


def list_buckets(request: Request, account_id: str, page_size: int) -> Response | None:
    """ListBuckets with max-buckets: each bucket with its BucketRegion, paged by continuation-token
    as S3 pages it. Without a parameter moto's own answer stands (S3 then leaves the regions out)."""
    query = dict(parse_qsl(request.raw_query, keep_blank_values=True))
    if "max-buckets" not in query and "continuation-token" not in query:
        return None
    from moto.s3.models import s3_backends

    buckets = sorted(s3_backends[account_id]["aws"].buckets.values(), key=lambda b: b.name)
    size = min(int(query.get("max-buckets") or 10000), page_size)
    try:
        chunk, token = paging.page(buckets, query.get("continuation-token"), size, "s3.ListBuckets")
    except paging.BadToken:
        return error_response(request, 400, "InvalidArgument", "The continuation token provided is incorrect")
    root = ElementTree.Element("ListAllMyBucketsResult", xmlns="http://s3.amazonaws.com/doc/2006-03-01/")
    owner = ElementTree.SubElement(root, "Owner")
    ElementTree.SubElement(owner, "ID").text = "bcaf1ffd86f41161ca5fb16fd081034f"
    listed = ElementTree.SubElement(root, "Buckets")
    for bucket in chunk:
        entry = ElementTree.SubElement(listed, "Bucket")
        ElementTree.SubElement(entry, "Name").text = bucket.name
        ElementTree.SubElement(entry, "CreationDate").text = bucket.creation_date_ISO8601
        ElementTree.SubElement(entry, "BucketRegion").text = bucket.region_name
    if token:
        ElementTree.SubElement(root, "ContinuationToken").text = token
    body = b'<?xml version="1.0" encoding="UTF-8"?>\n' + ElementTree.tostring(root)
    return Response(200, [("Content-Type", "application/xml")], body)

"""ECR Public DescribeRepositories and DescribeImages over repositories that tests populate.

moto has no ECR Public, so the repositories live here, per account and region, and are filled
through the control API (or the service's own CreateRepository).
"""

from __future__ import annotations

import hashlib
import threading
import time

import paging
from wire import Request, Response, error_response, json_response


class EcrPublicRegistry:
    def __init__(self) -> None:
        self._lock = threading.Lock()
        # (account, region) -> repository name -> repository record
        self._repositories: dict[tuple[str, str], dict[str, dict]] = {}

    def reset(self) -> None:
        with self._lock:
            self._repositories.clear()

    def populate(self, account_id: str, region: str, repositories: list[dict]) -> dict:
        """Adds repositories, each {"name": ..., "images": <count>}; returns what the account holds."""
        with self._lock:
            held = self._repositories.setdefault((account_id, region), {})
            for plan in repositories:
                repository = held.get(plan["name"]) or self._new_repository(account_id, region, plan["name"])
                held[plan["name"]] = repository
                for _ in range(int(plan.get("images", 0))):
                    self._push_image(account_id, repository)
            return {name: len(repo["images"]) for name, repo in held.items()}

    @staticmethod
    def _new_repository(account_id: str, region: str, name: str) -> dict:
        return {
            "repositoryArn": f"arn:aws:ecr-public::{account_id}:repository/{name}",
            "registryId": account_id,
            "repositoryName": name,
            "repositoryUri": f"public.ecr.aws/tv{account_id[-6:]}/{name}",
            "createdAt": time.time(),
            "images": [],
        }

    @staticmethod
    def _push_image(account_id: str, repository: dict) -> None:
        number = len(repository["images"]) + 1
        digest = hashlib.sha256(f"{repository['repositoryArn']}#{number}".encode()).hexdigest()
        repository["images"].append(
            {
                "registryId": account_id,
                "repositoryName": repository["repositoryName"],
                "imageDigest": f"sha256:{digest}",
                "imageTags": [f"v{number}"],
                "imageSizeInBytes": 1024 * number,
                "imagePushedAt": time.time(),
                "imageManifestMediaType": "application/vnd.docker.distribution.manifest.v2+json",
                "artifactMediaType": "application/vnd.docker.container.image.v1+json",
            }
        )

    # ---- the service ----

    def handle(self, request: Request, account_id: str, page_size: int, stuck_listing: str = "") -> Response:
        body = request.json_body()
        with self._lock:
            held = self._repositories.setdefault((account_id, request.region), {})
            if request.operation == "DescribeRepositories":
                stuck = paging.sticks(stuck_listing, request.counter_key)
                return self._describe_repositories(request, body, held, account_id, page_size, stuck)
            if request.operation == "DescribeImages":
                stuck = paging.sticks(stuck_listing, request.counter_key, body.get("repositoryName"))
                return self._describe_images(request, body, held, account_id, page_size, stuck)
            if request.operation == "CreateRepository":
                name = body.get("repositoryName", "")
                if name in held:
                    return error_response(
                        request, 400, "RepositoryAlreadyExistsException",
                        f"The repository with name '{name}' already exists in the registry with id '{account_id}'",
                    )
                held[name] = self._new_repository(account_id, request.region, name)
                return json_response(request, {"repository": _public_view(held[name])})
        return error_response(
            request, 400, "UnsupportedCommandException", f"The emulated ECR Public does not support {request.operation}."
        )

    @staticmethod
    def _describe_repositories(request, body, held, account_id, page_size, stuck) -> Response:
        names = body.get("repositoryNames")
        if names:
            for name in names:
                if name not in held:
                    return _repository_not_found(request, name, account_id)
            return json_response(request, {"repositories": [_public_view(held[n]) for n in names]})
        repositories = [_public_view(repo) for repo in held.values()]
        size = min(int(body.get("maxResults") or page_size), page_size)
        try:
            chunk, token = paging.page(repositories, body.get("nextToken"), size, "ecrpub/repos", stuck)
        except paging.BadToken:
            return error_response(request, 400, "InvalidParameterException", "Invalid parameter at 'nextToken'")
        answer = {"repositories": chunk}
        if token:
            answer["nextToken"] = token
        return json_response(request, answer)

    @staticmethod
    def _describe_images(request, body, held, account_id, page_size, stuck) -> Response:
        name = body.get("repositoryName", "")
        repository = held.get(name)
        if repository is None:
            return _repository_not_found(request, name, account_id)
        size = min(int(body.get("maxResults") or page_size), page_size)
        try:
            scope = f"ecrpub/images/{name}"
            chunk, token = paging.page(repository["images"], body.get("nextToken"), size, scope, stuck)
        except paging.BadToken:
            return error_response(request, 400, "InvalidParameterException", "Invalid parameter at 'nextToken'")
        answer = {"imageDetails": [dict(image) for image in chunk]}
        if token:
            answer["nextToken"] = token
        return json_response(request, answer)


def _public_view(repository: dict) -> dict:
    return {k: v for k, v in repository.items() if k != "images"}


def _repository_not_found(request: Request, name: str, account_id: str) -> Response:
    return error_response(
        request, 400, "RepositoryNotFoundException",
        f"The repository with name '{name}' does not exist in the registry with id '{account_id}'",
    )

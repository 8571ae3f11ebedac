"""The emulator's control API under /_emulator/: settings, request counts, state reset and the
scenario set-up that AWS's own APIs cannot express (ECR Public images, ECS task counts)."""

from __future__ import annotations

import json
import os

from wire import Response


def _json(status: int, payload) -> Response:
    return Response(status, [("Content-Type", "application/json")], json.dumps(payload).encode())


class ControlApi:
    def __init__(self, app) -> None:
        self.app = app
        self.routes = {
            ("GET", "/_emulator/health"): lambda body: {"ok": True},
            ("GET", "/_emulator/config"): lambda body: self.app.state.describe(),
            ("POST", "/_emulator/config"): lambda body: self.app.state.configure(body),
            ("GET", "/_emulator/requests"): lambda body: self.app.state.counts(),
            ("POST", "/_emulator/requests/reset"): self._reset_counts,
            ("POST", "/_emulator/reset"): self._reset,
            ("GET", "/_emulator/held"): lambda body: {"held": self.app.state.held()},
            ("POST", "/_emulator/release"): lambda body: self.app.state.release_held(),
            ("POST", "/_emulator/ecr-public"): self._populate_ecr_public,
            ("POST", "/_emulator/sizes"): lambda body: self.app.sizes.set(body),
            ("POST", "/_emulator/ecs/running"): self._ecs_running,
            ("POST", "/_emulator/ecs/deployments"): self._ecs_add_deployment,
            ("POST", "/_emulator/scenario"): self._scenario,
        }

    def handle(self, environ) -> Response:
        route = (environ.get("REQUEST_METHOD", "GET").upper(), environ.get("PATH_INFO", "").rstrip("/"))
        self._url = f"http://{environ.get('HTTP_HOST', '127.0.0.1')}"
        handler = self.routes.get(route)
        if handler is None:
            return _json(404, {"error": f"no control operation {route[0]} {route[1]}"})
        length = int(environ.get("CONTENT_LENGTH") or 0)
        raw = environ["wsgi.input"].read(length) if length else b""
        try:
            body = json.loads(raw) if raw.strip() else {}
            return _json(200, handler(body))
        except (ValueError, KeyError, TypeError) as failure:
            return _json(400, {"error": f"{type(failure).__name__}: {failure}"})
        except Exception as failure:  # e.g. a scenario step that AWS (moto) refused
            return _json(500, {"error": f"{type(failure).__name__}: {failure}"})

    def _reset_counts(self, body) -> dict:
        self.app.state.reset_counts()
        return {}

    def _reset(self, body) -> dict:
        from app import reset_moto

        reset_moto()
        self.app.ecr_public.reset()
        self.app.sizes.reset()
        self.app.state.reset()
        return {}

    def _populate_ecr_public(self, body) -> dict:
        """{"account_id": "...", "region": "us-east-1", "repositories": [{"name": "r", "images": 3}]}"""
        held = self.app.ecr_public.populate(
            body["account_id"], body.get("region", "us-east-1"), body.get("repositories", [])
        )
        return {"repositories": held}

    def _scenario(self, body) -> dict:
        """Builds a scenario of scenarios.py through the emulator's own endpoint, for tests that
        cannot run boto3 themselves: {"name": "single_account" | "organization" | "trails",
        "options": {keyword arguments}}. Answers what the scenario made, credentials included."""
        import dataclasses

        import scenarios
        from harness import Emulator

        builders = {"single_account": scenarios.single_account, "organization": scenarios.organization,
                    "trails": scenarios.trails}
        builder = builders.get(body.get("name"))
        if builder is None:
            raise ValueError(f"unknown scenario {body.get('name')!r}; known: {', '.join(builders)}")
        made = builder(Emulator.attach(self._url), **body.get("options", {}))
        answer = dataclasses.asdict(made)
        credentials = made.credentials
        answer["credentials"] = {"access_key_id": credentials.access_key_id,
                                 "secret_access_key": credentials.secret_access_key,
                                 "session_token": credentials.session_token}
        return answer

    @staticmethod
    def _ecs_running(body) -> dict:
        """Services created from now on report this many running tasks (moto reads it at creation)."""
        os.environ["MOTO_ECS_SERVICE_RUNNING"] = str(int(body["count"]))
        return {}

    @staticmethod
    def _ecs_add_deployment(body) -> dict:
        """Adds an ACTIVE deployment to a service, as a rolling update leaves on AWS.

        {"account_id", "region", "cluster", "service", "task_definition" (ARN), "running_count"}
        """
        from moto.core.utils import utcnow
        from moto.ecs.models import ecs_backends

        backend = ecs_backends[body["account_id"]][body["region"]]
        service = backend.describe_services(body["cluster"], [body["service"]])[0][0]
        running = int(body.get("running_count", 0))
        service.deployments.append(
            {
                "createdAt": utcnow(),
                "desiredCount": running,
                "failedTasks": 0,
                "id": f"ecs-svc/{len(service.deployments) + 1:012d}",
                "launchType": service.launch_type,
                "pendingCount": 0,
                "rolloutState": "COMPLETED",
                "rolloutStateReason": "ECS deployment completed.",
                "runningCount": running,
                "platformVersion": service.platform_version,
                "networkConfiguration": None,
                "platformFamily": "EC2" if service.launch_type == "EC2" else "FARGATE",
                "status": "ACTIVE",
                "taskDefinition": body["task_definition"],
                "updatedAt": utcnow(),
            }
        )
        return {"deployments": len(service.deployments)}

#!/usr/bin/env python3
"""Starts the emulated AWS on 127.0.0.1, prints "READY http://127.0.0.1:<port>" once it answers,
and serves until SIGTERM or SIGINT."""

from __future__ import annotations

import argparse
import os
import signal
import sys
import threading
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))


def parse_args(argv):
    parser = argparse.ArgumentParser(description="Emulated AWS for the aws-tallyvane tests")
    parser.add_argument("--port", type=int, default=0, help="port to bind, 0 for a free one")
    parser.add_argument("--regions", default="us-east-1,eu-west-1", help="regions DescribeRegions reports")
    parser.add_argument("--page-size", type=int, default=5, help="page size of the emulated listings")
    return parser.parse_args(argv)


def build_server(port: int, regions: list[str], page_size: int):
    # moto's server application; never let a region-less client default elsewhere.
    os.environ.setdefault("AWS_DEFAULT_REGION", "us-east-1")
    from moto.moto_server.werkzeug_app import DomainDispatcherApplication, create_backend_app
    from werkzeug.serving import make_server

    import clock
    from app import EmulatorApp
    from keep_alive import KeepAliveRequestHandler
    from settings import EmulatorState

    class QuietHandler(KeepAliveRequestHandler):
        def log_request(self, *args, **kwargs):
            pass

        def date_time_string(self, timestamp=None):
            """The Date header of every answer: the emulator's own clock (clock.py)."""
            return super().date_time_string(clock.now(app.state.settings.clock_offset_s) if timestamp is None else timestamp)

    app = EmulatorApp(DomainDispatcherApplication(create_backend_app), EmulatorState(page_size, regions))
    return make_server("127.0.0.1", port, app, threaded=True, request_handler=QuietHandler)


# moto builds each service's application on its first request, which costs seconds on a busy
# machine; build those the tests use in the background once the emulator answers.
WARM_BACKENDS = ["sts", "iam", "ec2", "s3", "organizations", "ecs", "ecr", "eks", "efs", "rds", "dynamodb",
                 "awslambda", "cloudtrail", "sns", "sqs"]


def warm_up(dispatcher) -> None:
    for name in WARM_BACKENDS:
        try:
            app = dispatcher.create_app(name)
        except Exception:  # a backend that fails to build is built again on first use
            continue
        with dispatcher.lock:
            dispatcher.app_instances.setdefault(name, app)


def main(argv=None) -> int:
    args = parse_args(argv)
    regions = [r.strip() for r in args.regions.split(",") if r.strip()]
    server = build_server(args.port, regions, args.page_size)
    url = f"http://127.0.0.1:{server.server_port}"
    thread = threading.Thread(target=server.serve_forever, name="emulator", daemon=True)
    thread.start()
    urllib.request.urlopen(f"{url}/_emulator/health", timeout=30).read()

    stop = threading.Event()
    for signum in (signal.SIGTERM, signal.SIGINT):
        signal.signal(signum, lambda *_: stop.set())
    print(f"READY {url}", flush=True)
    threading.Thread(target=warm_up, args=(server.app.moto_app,), name="warm-up", daemon=True).start()
    while not stop.wait(3600):
        pass
    server.shutdown()
    return 0


if __name__ == "__main__":
    sys.exit(main())

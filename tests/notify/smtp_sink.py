"""SMTP sink for the alarm tests: stores every message it accepts as a JSON file.

Usage: smtp_sink.py PORT FOLDER [reject|auth]
With "reject" every message is refused with 554 after DATA; with "auth" the server
offers AUTH (without requiring it) and refuses every login.
"""
import email
import email.policy
import json
import os
import sys
import threading
import time

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult


class Store:
    def __init__(self, folder, reject):
        self.folder = folder
        self.reject = reject
        self.count = 0

    async def handle_DATA(self, server, session, envelope):
        if self.reject:
            return "554 Message refused"
        message = email.message_from_bytes(envelope.content, policy=email.policy.default)
        body = message.get_body(preferencelist=("plain",))
        record = {
            "mail_from": envelope.mail_from,
            "rcpt_tos": envelope.rcpt_tos,
            "from": str(message["From"]),
            "to": str(message["To"]),
            "subject": str(message["Subject"]),
            "body": body.get_content() if body is not None else "",
        }
        self.count += 1
        path = os.path.join(self.folder, "message-%d.json" % self.count)
        with open(path + ".tmp", "w", encoding="utf-8") as out:
            json.dump(record, out, ensure_ascii=False)
        os.replace(path + ".tmp", path)
        return "250 OK"


def exit_with_parent():
    """Ends the server when the test that started it goes away (its stdin closes)."""
    def watch():
        sys.stdin.read()
        os._exit(0)

    threading.Thread(target=watch, daemon=True).start()


def main():
    exit_with_parent()
    port = int(sys.argv[1])
    folder = sys.argv[2]
    mode = sys.argv[3] if len(sys.argv) > 3 else ""
    options = {}
    if mode == "auth":
        options = {
            "authenticator": lambda server, session, envelope, mechanism, auth_data: AuthResult(success=False),
            "auth_require_tls": False,
            "auth_required": False,
        }
    controller = Controller(Store(folder, mode == "reject"), hostname="127.0.0.1", port=port, **options)
    controller.start()
    print("READY", flush=True)
    try:
        while True:
            time.sleep(3600)
    finally:
        controller.stop()


if __name__ == "__main__":
    main()

"""FTP server for the document tests: serves one folder to one user on loopback.

Usage: ftp_server.py FOLDER USER PASSWORD
Prints the port it listens on as its first line; ends when its stdin closes, so that
it goes away with the test that started it. Every command it receives is appended to
FOLDER/../commands.log (the password of PASS as the server's log writes it, hidden).
"""
import logging
import os
import sys
import threading

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer


def exit_with_parent():
    def watch():
        sys.stdin.read()
        os._exit(0)

    threading.Thread(target=watch, daemon=True).start()


def main():
    folder, user, password = sys.argv[1], sys.argv[2], sys.argv[3]
    logging.basicConfig(level=logging.ERROR)
    exit_with_parent()
    authorizer = DummyAuthorizer()
    authorizer.add_user(user, password, folder, perm="elr")
    commands = open(os.path.join(os.path.dirname(os.path.abspath(folder)), "commands.log"), "a", encoding="utf-8")

    class RecordingHandler(FTPHandler):
        def pre_process_command(self, line, cmd, arg):
            commands.write((line if cmd != "PASS" else "PASS ******") + "\n")
            commands.flush()
            return super().pre_process_command(line, cmd, arg)

    RecordingHandler.authorizer = authorizer
    RecordingHandler.permit_foreign_addresses = False
    RecordingHandler.auth_failed_timeout = 0.1
    server = FTPServer(("127.0.0.1", 0), RecordingHandler)
    print(server.address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()

"""SMS gateway stand-in for the alarm tests: records each request as a JSON file.

Usage: sms_gateway.py FOLDER STATUS BODY
Prints the port it listens on; answers every GET with STATUS and BODY.
"""
import http.server
import json
import os
import sys
import threading


class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        folder, status, body = self.server.settings
        self.server.count += 1
        record = {"path": self.path, "authorization": self.headers.get("Authorization", "")}
        path = os.path.join(folder, "request-%d.json" % self.server.count)
        with open(path + ".tmp", "w", encoding="utf-8") as out:
            json.dump(record, out)
        os.replace(path + ".tmp", path)
        data = body.encode("utf-8")
        self.send_response(status)
        self.send_header("Content-Type", "text/plain; charset=utf-8")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def log_message(self, format, *args):
        pass


def exit_with_parent():
    """Ends the server when the test that started it goes away (its stdin closes)."""
    def watch():
        sys.stdin.read()
        os._exit(0)

    threading.Thread(target=watch, daemon=True).start()


def main():
    exit_with_parent()
    server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
    server.settings = (sys.argv[1], int(sys.argv[2]), sys.argv[3])
    server.count = 0
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()

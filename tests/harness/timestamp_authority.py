"""An RFC 3161 time-stamp authority for the tests that sign: openssl ts behind a small HTTP server
on 127.0.0.1, with a time-stamping certificate issued by the throwaway certificate authority."""
import contextlib
import http.server
import subprocess
import tempfile
import threading
from pathlib import Path

CONFIG = """[ tsa ]
default_tsa = authority
[ authority ]
dir = {folder}
serial = {folder}/serial
crypto_device = builtin
signer_cert = {folder}/tsa.pem
certs = {folder}/ca.pem
signer_key = {folder}/tsa.key
signer_digest = sha256
default_policy = 1.2.3.4.1
digests = sha1, sha256, sha384, sha512
accuracy = secs:1
ordering = no
tsa_name = no
ess_cert_id_chain = no
ess_cert_id_alg = sha256
"""


def make_certificate(keys):
    """A time-stamping certificate (tsa.pem, tsa.key) from the authority in keys (ca.pem, ca.key)."""
    def openssl(*args):
        subprocess.run(["openssl", *args], cwd=keys, check=True, capture_output=True)

    openssl("req", "-newkey", "rsa:2048", "-nodes", "-keyout", "tsa.key", "-out", "tsa.csr", "-subj", "/CN=Mirel Test TSA")
    (keys / "tsa.ext").write_text("basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\n"
                                  "extendedKeyUsage=critical,timeStamping\n")
    openssl("x509", "-req", "-in", "tsa.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial", "-out", "tsa.pem",
            "-days", "30", "-extfile", "tsa.ext")
    (keys / "serial").write_text("01\n")
    (keys / "tsa.cnf").write_text(CONFIG.format(folder=keys))


@contextlib.contextmanager
def serving(keys):
    """The authority at http://127.0.0.1:<port>/ while the block runs: its address."""
    keys = Path(keys)
    if not (keys / "tsa.pem").exists():
        make_certificate(keys)
    lock = threading.Lock()

    class Handler(http.server.BaseHTTPRequestHandler):
        def do_POST(self):
            query = self.rfile.read(int(self.headers.get("Content-Length", 0)))
            with lock, tempfile.TemporaryDirectory() as scratch:
                (Path(scratch) / "query.tsq").write_bytes(query)
                done = subprocess.run(["openssl", "ts", "-reply", "-config", str(keys / "tsa.cnf"), "-queryfile",
                                       str(Path(scratch) / "query.tsq"), "-out", str(Path(scratch) / "reply.tsr")],
                                      capture_output=True)
                reply = (Path(scratch) / "reply.tsr").read_bytes() if done.returncode == 0 else b""
            self.send_response(200 if reply else 500)
            self.send_header("Content-Type", "application/timestamp-reply")
            self.send_header("Content-Length", str(len(reply)))
            self.end_headers()
            self.wfile.write(reply)

        def log_message(self, *_):
            pass

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    thread = threading.Thread(target=server.serve_forever, daemon=True)
    thread.start()
    try:
        yield "http://127.0.0.1:%d/" % server.server_address[1]
    finally:
        server.shutdown()
        server.server_close()

"""A throwaway certificate authority and a code-signing certificate it issued, for the tests that
sign: folder/ca.pem, folder/signer.pem and folder/signer.key."""
import subprocess
from pathlib import Path


def make(folder, subject):
    r"""Makes them in folder (made here), the signer's certificate with the given subject
    (openssl's /C=../CN=.. form, in UTF-8; a + joins the attributes of one relative name, \+ is
    a plus sign); gives back folder."""
    keys = Path(folder)
    keys.mkdir(parents=True)

    def openssl(*args):
        subprocess.run(["openssl", *args], cwd=keys, check=True, capture_output=True)

    openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca.key", "-out", "ca.pem", "-days", "30",
            "-subj", "/CN=Mirel Test CA", "-addext", "basicConstraints=critical,CA:TRUE",
            "-addext", "keyUsage=critical,keyCertSign,cRLSign")
    openssl("req", "-newkey", "rsa:2048", "-nodes", "-keyout", "signer.key", "-out", "signer.csr", "-utf8",
            "-subj", subject)
    (keys / "signer.ext").write_text("basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\n"
                                     "extendedKeyUsage=codeSigning\n")
    openssl("x509", "-req", "-in", "signer.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
            "-out", "signer.pem", "-days", "30", "-extfile", "signer.ext")
    return keys

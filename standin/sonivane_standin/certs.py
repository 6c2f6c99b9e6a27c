"""The test CA and the server certificate, made with the openssl command."""

import datetime
import os
import subprocess
import tempfile

CA_FILES = ("ca.pem", "ca.key")
SERVER_FILES = ("server.pem", "server.key")

OPENSSL_CONFIG = """\
[ req ]
distinguished_name = req_dn
prompt = no
[ req_dn ]
CN = unused

[ ca ]
default_ca = standin_ca
[ standin_ca ]
dir = {workdir}
database = $dir/index.txt
new_certs_dir = $dir
serial = $dir/serial
default_md = sha256
policy = policy_any
unique_subject = no
copy_extensions = none
email_in_dn = no
[ policy_any ]
commonName = supplied
organizationName = optional

[ v3_ca ]
basicConstraints = critical, CA:TRUE
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid:always

[ v3_server ]
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature
extendedKeyUsage = serverAuth
subjectAltName = DNS:localhost, IP:127.0.0.1
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid, issuer
"""


def _openssl(*args):
    result = subprocess.run(("openssl",) + args, capture_output=True, text=True)
    if result.returncode != 0:
        raise RuntimeError("openssl %s failed:\n%s" % (args[0], result.stderr))


def _cert_dates():
    # "openssl req -x509" in OpenSSL 3.0 cannot backdate, so certificates go
    # through "openssl ca", which takes explicit start and end dates.
    now = datetime.datetime.now(datetime.timezone.utc)
    fmt = "%Y%m%d%H%M%SZ"
    start = now - datetime.timedelta(days=1)
    end = now + datetime.timedelta(days=3650)
    return start.strftime(fmt), end.strftime(fmt)


def ensure_certificates(state_dir):
    """Create the test CA and server certificate unless they already exist."""
    have = lambda names: all(os.path.exists(os.path.join(state_dir, n)) for n in names)
    need_ca = not have(CA_FILES)
    need_server = need_ca or not have(SERVER_FILES)
    if not need_server:
        return
    with tempfile.TemporaryDirectory(prefix="standin-ca-") as work:
        config = os.path.join(work, "openssl.cnf")
        with open(config, "w") as f:
            f.write(OPENSSL_CONFIG.format(workdir=work))
        open(os.path.join(work, "index.txt"), "w").close()
        with open(os.path.join(work, "serial"), "w") as f:
            f.write("%032x\n" % int.from_bytes(os.urandom(15), "big"))
        start, end = _cert_dates()
        dates = ("-startdate", start, "-enddate", end)

        def new_key(path):
            _openssl("genpkey", "-algorithm", "EC", "-pkeyopt",
                     "ec_paramgen_curve:P-256", "-out", path)

        ca_pem, ca_key = (os.path.join(work if need_ca else state_dir, n) for n in CA_FILES)
        if need_ca:
            csr = os.path.join(work, "ca.csr")
            new_key(ca_key)
            _openssl("req", "-new", "-config", config, "-key", ca_key,
                     "-subj", "/O=Sonivane/CN=Sonivane Stand-in Test CA", "-out", csr)
            _openssl("ca", "-batch", "-config", config, "-selfsign", "-notext",
                     "-keyfile", ca_key, "-in", csr, "-out", ca_pem,
                     "-extensions", "v3_ca", *dates)
        server_pem, server_key = (os.path.join(work, n) for n in SERVER_FILES)
        csr = os.path.join(work, "server.csr")
        new_key(server_key)
        _openssl("req", "-new", "-config", config, "-key", server_key,
                 "-subj", "/O=Sonivane/CN=localhost", "-out", csr)
        _openssl("ca", "-batch", "-config", config, "-notext", "-cert", ca_pem,
                 "-keyfile", ca_key, "-in", csr, "-out", server_pem,
                 "-extensions", "v3_server", *dates)
        produced = (CA_FILES if need_ca else ()) + SERVER_FILES
        for name in produced:
            os.replace(os.path.join(work, name), os.path.join(state_dir, name))

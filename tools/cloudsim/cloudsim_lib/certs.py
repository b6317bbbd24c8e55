"""The test CA and the certificates of the HTTPS listeners, made with the
openssl program when the certificate folder does not hold them yet."""

import ipaddress
import os
import shutil
import subprocess
import time

CA_CERT = "ca.pem"
SERVER_CERT = "server.pem"
SERVER_KEY = "server.key"
UNTRUSTED_CERT = "untrusted.pem"
UNTRUSTED_KEY = "untrusted.key"
ALL_FILES = (CA_CERT, SERVER_CERT, SERVER_KEY, UNTRUSTED_CERT, UNTRUSTED_KEY)
# Certificates are valid this long; a folder older than REUSE_DAYS is made
# again, so a kept folder never serves an expired certificate.
VALID_DAYS = 30
REUSE_DAYS = 7


def _openssl(args, cwd):
    subprocess.run(["openssl"] + args, cwd=cwd, check=True, timeout=60,
                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)


def _subject_alt_names(hosts):
    names = []
    for host in hosts:
        try:
            ipaddress.ip_address(host)
            names.append("IP:" + host)
        except ValueError:
            names.append("DNS:" + host)
    return ",".join(dict.fromkeys(names))


def _usable(folder):
    try:
        made = min(os.path.getmtime(os.path.join(folder, f)) for f in ALL_FILES)
    except OSError:
        return False
    return time.time() - made < REUSE_DAYS * 86400


def ensure(folder, hosts):
    """Makes the CA, the server certificate it signs (for `hosts`) and an
    untrusted self-signed certificate in `folder`, unless it holds them
    already. Several processes may share one folder: each makes its own
    set beside it and the first to rename it into place wins."""
    if _usable(folder):
        return
    parent = os.path.dirname(os.path.abspath(folder))
    os.makedirs(parent, exist_ok=True)
    work = "%s.tmp%d" % (os.path.abspath(folder), os.getpid())
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work, mode=0o700)
    try:
        _make(work, hosts)
        if os.path.isdir(folder) and not _usable(folder):
            shutil.rmtree(folder, ignore_errors=True)
        try:
            os.rename(work, folder)
        except OSError:
            if not _usable(folder):
                raise
    finally:
        shutil.rmtree(work, ignore_errors=True)


def _make(folder, hosts):
    san = _subject_alt_names(list(hosts) + ["127.0.0.1", "localhost"])
    new_key = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]
    days = ["-days", str(VALID_DAYS)]
    _openssl(["req", "-x509"] + new_key + days +
             ["-keyout", "ca.key", "-out", CA_CERT, "-subj", "/CN=cloudsim test CA",
              "-addext", "basicConstraints=critical,CA:TRUE",
              "-addext", "keyUsage=critical,keyCertSign,cRLSign"], folder)
    _openssl(["req"] + new_key +
             ["-keyout", SERVER_KEY, "-out", "server.csr", "-subj", "/CN=cloudsim"], folder)
    with open(os.path.join(folder, "server.ext"), "w") as ext:
        ext.write("subjectAltName=%s\nextendedKeyUsage=serverAuth\n"
                  "basicConstraints=CA:FALSE\n" % san)
    _openssl(["x509", "-req", "-in", "server.csr", "-CA", CA_CERT, "-CAkey", "ca.key",
              "-CAcreateserial", "-out", SERVER_CERT, "-extfile", "server.ext"] + days, folder)
    # The same names, signed by nobody the client trusts.
    _openssl(["req", "-x509"] + new_key + days +
             ["-keyout", UNTRUSTED_KEY, "-out", UNTRUSTED_CERT, "-subj", "/CN=cloudsim",
              "-addext", "subjectAltName=" + san], folder)

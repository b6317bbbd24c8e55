"""The test CA and the certificates of the HTTPS listeners, made with the
openssl program when the certificate folder does not hold them yet."""

import ipaddress
import os
import subprocess

CA_CERT = "ca.pem"
SERVER_CERT = "server.pem"
SERVER_KEY = "server.key"
UNTRUSTED_CERT = "untrusted.pem"
UNTRUSTED_KEY = "untrusted.key"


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


def ensure(folder, hosts):
    """Makes the CA, the server certificate it signs (for `hosts`) and an
    untrusted self-signed certificate in `folder`, unless they exist."""
    os.makedirs(folder, mode=0o700, exist_ok=True)
    if all(os.path.exists(os.path.join(folder, f))
           for f in (CA_CERT, SERVER_CERT, SERVER_KEY, UNTRUSTED_CERT, UNTRUSTED_KEY)):
        return
    san = _subject_alt_names(list(hosts) + ["127.0.0.1", "localhost"])
    curve = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]
    _openssl(["req", "-x509"] + curve + ["-keyout", "ca.key", "-out", CA_CERT, "-days", "2",
                                         "-subj", "/CN=cloudsim test CA",
                                         "-addext", "basicConstraints=critical,CA:TRUE",
                                         "-addext", "keyUsage=critical,keyCertSign,cRLSign"],
             folder)
    _openssl(["req"] + curve + ["-keyout", SERVER_KEY, "-out", "server.csr",
                                "-subj", "/CN=cloudsim"], folder)
    with open(os.path.join(folder, "server.ext"), "w") as ext:
        ext.write("subjectAltName=%s\nextendedKeyUsage=serverAuth\n"
                  "basicConstraints=CA:FALSE\n" % san)
    _openssl(["x509", "-req", "-in", "server.csr", "-CA", CA_CERT, "-CAkey", "ca.key",
              "-CAcreateserial", "-out", SERVER_CERT, "-days", "2", "-extfile", "server.ext"],
             folder)
    # Same names, but signed by nobody the client trusts.
    _openssl(["req", "-x509"] + curve + ["-keyout", UNTRUSTED_KEY, "-out", UNTRUSTED_CERT,
                                         "-days", "2", "-subj", "/CN=cloudsim",
                                         "-addext", "subjectAltName=" + san], folder)

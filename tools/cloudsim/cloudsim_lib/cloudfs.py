"""The cloud file service: folder listings, used space, deletion and file
downloads, answered as JSON from the model's folders."""

import hashlib
import json
import urllib.parse


def parse_query(query):
    """The query's parameters by name. `access_token` is kept exactly as sent
    (the client appends it unencoded, '+' and '/' included) and also
    decoded, so that a client that encodes it is understood too."""
    params = {}
    for part in query.split("&"):
        if not part:
            continue
        name, _, value = part.partition("=")
        name = urllib.parse.unquote_plus(name)
        if name == "access_token":
            params["access_token_raw"] = value
            params[name] = urllib.parse.unquote(value)
        else:
            params[name] = urllib.parse.unquote_plus(value, encoding="utf-8", errors="replace")
    return params


def token_id(token):
    """A stable, opaque folder name for a token in download URLs, so that
    the token itself never appears in a URL."""
    return hashlib.sha256(token.encode("utf-8")).hexdigest()[:16]


def _names(data, deleted, token, folder):
    spec = data["cloud_files"].get(token, {}).get(folder)
    if spec is None:
        return []
    if isinstance(spec, list):
        names = list(spec)
    else:
        names = []
        for i in range(int(spec)):
            stem = "20261214_%06d_%04d" % ((i * 137) % 240000, i)
            names += [stem + ".mp4", stem + ".jpg"]
    gone = deleted.get(token, {}).get(folder, set())
    return [n for n in names if n not in gone]


def _size(data, name):
    return data["picture_size"] if name.endswith(".jpg") else data["video_size"]


def find_token(data, params):
    for key in ("access_token_raw", "access_token"):
        token = params.get(key, "")
        if token in data["cloud_files"]:
            return token
    return None


class CloudService:
    def __init__(self, model, base_url_of):
        self.model = model
        # base_url_of(): "https://host:port" of the listener answering now
        self.base_url_of = base_url_of

    def answer(self, params, file_base_url=None):
        """(status, JSON bytes) for one /rest.php request. `file_base_url`
        replaces this listener's address in the listed download URLs."""
        with self.model.lock:
            data = self.model.data
            token = find_token(data, params)
            if token is None:
                return 401, json.dumps({"error": "invalid access_token"}).encode()
            method = params.get("nsp_svc", "")
            if method == "nsp.VFS.lsdir":
                # The model's `cloud_file_base_url` puts a front (a delaying
                # relay) before the downloads.
                return 200, self._list(data, token, params.get("path", ""),
                                       file_base_url or data.get("cloud_file_base_url")
                                       or self.base_url_of())
            if method == "nsp.vfs.getattr":
                return 200, self._space(data, token)
            if method == "nsp.vfs.rmfile":
                return 200, self._remove(data, token, params.get("files", "[]"))
            return 400, json.dumps({"error": "unknown nsp_svc"}).encode()

    def _list(self, data, token, folder, base_url):
        children = []
        # The model's `cloud_file_urls` lists given URLs for some names (a
        # hostile service naming local files, other schemes).
        given = data.get("cloud_file_urls", {})
        for name in _names(data, self.model.deleted, token, folder):
            url = "%s/files/%s%s%s?sign=%s" % (
                base_url, token_id(token), urllib.parse.quote(folder),
                urllib.parse.quote(name), hashlib.md5((token + name).encode()).hexdigest())
            url = given.get(name, url)
            children.append({"name": name, "type": "File", "size": str(_size(data, name)),
                             "sslUrl": url})
        return json.dumps({"childList": children}, ensure_ascii=False).encode("utf-8")

    def _space(self, data, token):
        """The used space: the model's `cloud_space` of the token (a number,
        or a list giving one element each), else the listed files' bytes."""
        spaces = data.get("cloud_space", {}).get(token)
        if spaces is None:
            spaces = sum(_size(data, n) for folder in data["cloud_files"].get(token, {})
                         for n in _names(data, self.model.deleted, token, folder))
        if not isinstance(spaces, list):
            spaces = [spaces]
        return json.dumps({"successList": [{"name": "/", "type": "Directory", "space": str(s)}
                                           for s in spaces],
                           "failList": []}).encode()

    def _remove(self, data, token, files_json):
        try:
            files = json.loads(files_json)
        except ValueError:
            files = []
        done, failed = [], []
        for path in files if isinstance(files, list) else []:
            path = str(path)
            folder, _, name = path.rpartition("/")
            folder += "/"
            if name and name in _names(data, self.model.deleted, token, folder):
                self.model.deleted.setdefault(token, {}).setdefault(folder, set()).add(name)
                done.append({"name": path})
            else:
                failed.append({"name": path, "error": "file not found"})
        return json.dumps({"successList": done, "failList": failed},
                          ensure_ascii=False).encode("utf-8")

    def download(self, path):
        """(status, bytes, content type) for /files/<token id>/<folder>/<name>."""
        parts = urllib.parse.unquote(path).split("/", 3)  # '', 'files', id, rest
        if len(parts) < 4:
            return 404, b"", "text/plain"
        with self.model.lock:
            data = self.model.data
            for token in data["cloud_files"]:
                if token_id(token) != parts[2]:
                    continue
                folder, _, name = ("/" + parts[3]).rpartition("/")
                if name in _names(data, self.model.deleted, token, folder + "/"):
                    return 200, None, name
        return 404, b"", "text/plain"

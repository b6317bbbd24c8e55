"""The data the simulated servers answer from, and the changes requests make.

The model is plain JSON-like data so that a test can replace any part of it
from a file or at run time. Texts are Python strings; the account replies
encode them as GBK.
"""

import copy
import threading

# Account states that the login answers differently.
ACTIVE = "active"
INACTIVE = "inactive"
EXPIRED = "expired"

# Tokens hold '/', '+' and '=' on purpose: the client appends them to a
# query unencoded, so a careless client or server breaks on them.
TOKEN_LIVING_ROOM = "Qm9vay/Ab+Cd=EfGhIjKlMnOpQrStUvWxYz0123456789+/AbCdEfGhIjKl=="
TOKEN_WAREHOUSE = "V2FyZWhvdXNl/+/+TnZyMDA0MA==ZmFrZXRva2VuZm9ydGVzdHNvbmx5MDEy"


def _device(remote_id, sn, name, remote_type=0, channels=1, online=1, **extra):
    device = {
        "RemoteType": str(remote_type),
        "RemoteID": str(remote_id),
        "DomainInfo": "192.168.1.%d" % (remote_id % 200 + 10),
        "ViewUser": "admin",
        "ViewUserPwd": "admin123",
        "RemoteName": name,
        "TCPPort": "34567",
        "UDPPort": "34568",
        "DevNum": str(channels),
        "ChannelName1": "1通道",
        "ChannelName2": "2通道" if channels > 1 else "",
        "ChannelName3": "3通道" if channels > 2 else "",
        "ChannelName4": "4通道" if channels > 3 else "",
        "MAC": "00-12-34-56-%02X-%02X" % ((remote_id >> 8) & 0xFF, remote_id & 0xFF),
        "Domainname": "",
        "SN": sn,
        "Online": str(online),
        "Group": "0",
        "server": "p2p.cloudsim.test",
        "storageurl": "",
        "storageusr": "",
        "storagepwd": "",
    }
    device.update(extra)
    return device


def _storage(record_id, sn, name, token, server_type, is_open):
    return {
        "ID": str(record_id),
        "KVID": sn,
        "DevicesName": name,
        "Storageserver": "cloud.cloudsim.test" if token else "",
        "Storagetoken": token,
        "ServerTypeID": str(server_type),
        "EffectTime": "2026-01-01 00:00:00",
        "dotype": "1",
        "Longs": "365",
        "IsOpen": str(is_open),
    }


def default_model():
    """The model every run starts from (before a model file is merged in)."""
    return {
        "users": {
            "user1": {"password": "Pass1234", "state": ACTIVE, "email": "user1@cloudsim.test"},
            "inactive1": {"password": "Pass1234", "state": INACTIVE,
                          "email": "inactive1@cloudsim.test"},
            "expired1": {"password": "Pass1234", "state": EXPIRED,
                         "email": "expired1@cloudsim.test"},
            "demo@cloudsim.test": {"password": "mork5816", "state": ACTIVE,
                                   "email": "demo@cloudsim.test"},
            # Every character that must be escaped in an XML body.
            "a&b<c>\"d'": {"password": "p&<>\"'1", "state": ACTIVE,
                           "email": "tricky@cloudsim.test"},
        },
        # E-mail addresses a registration is refused for (besides taken ones).
        "refused_emails": ["refused@cloudsim.test"],
        "devices": {
            "user1": [
                _device(1001, "SN0001", "客厅摄像机"),
                _device(1002, "SN0002", "Door & <Gate> \"A\""),
                _device(1003, "NVR0040", "仓库录像机", remote_type=1, channels=40),
                _device(1004, "SN0004", "Garage", online=0),
            ],
            "demo@cloudsim.test": [
                _device(2001, "DEMO0001", "演示摄像机"),
            ],
        },
        "storage": {
            "user1": [
                _storage(1, "SN0001", "客厅摄像机", TOKEN_LIVING_ROOM, 1, 1),
                _storage(2, "NVR0040", "仓库录像机", TOKEN_WAREHOUSE, 2, 1),
                _storage(3, "SN0002", "Door & <Gate> \"A\"", "", 0, 0),
            ],
        },
        "services": [
            {"ServerName": "7天循环存储", "ServerTypeID": "1",
             "ServerDetials": "保存最近7天的报警录像"},
            {"ServerName": "30天循环存储", "ServerTypeID": "2",
             "ServerDetials": "保存最近30天的报警录像 & 计划录像"},
            {"ServerName": "Annual <plan>", "ServerTypeID": "3",
             "ServerDetials": "Recordings kept for 365 days"},
        ],
        # user -> {SN: "1" receives pushed messages, "0" does not}
        "push_subscriptions": {"user1": {"SN0001": "1", "NVR0040": "0"}},
        # Pushed messages: generated from counts (so a test can ask for a
        # total of 100000 without a list that long), or given as lists.
        "alarm_count": 45,
        "system_count": 7,
        "alarm_messages": None,
        "system_messages": None,
        # Users that have pushed messages (others get a total of 0).
        "message_users": ["user1", "demo@cloudsim.test"],
        # Cloud file service: token -> folder -> number of recordings (each
        # with a picture of the same name) or a list of file names.
        "cloud_files": {
            TOKEN_LIVING_ROOM: {"/ch_0/alarm/": 25, "/ch_0/normal/": 3},
            TOKEN_WAREHOUSE: {"/ch_0/alarm/": 40, "/ch_0/normal/": 0},
        },
        # Bytes of one listed recording and picture (the size the listing
        # reports; downloads serve the media files when there are any).
        "video_size": 1572864,
        "picture_size": 23456,
        # token -> used space in bytes (else the sum of the listed sizes).
        "cloud_space": {},
        # user -> number of devices (with storage records) added after the
        # listed ones, for lists of thousands: {"user1": 2001}.
        "extra_devices": {},
        # Accept request bodies that are not well-formed XML by picking the
        # fields out of the text (an unescaped value then gets through).
        "lenient_requests": False,
    }


def merge(base, override):
    """Top-level keys of `override` replace those of `base`; for the
    dictionaries of users, devices, storage, subscriptions and cloud files
    the entries are replaced one by one."""
    per_entry = {"users", "devices", "storage", "push_subscriptions", "cloud_files",
                 "cloud_space", "extra_devices"}
    for key, value in override.items():
        if key in per_entry and isinstance(value, dict) and isinstance(base.get(key), dict):
            base[key].update(copy.deepcopy(value))
        else:
            base[key] = copy.deepcopy(value)
    return base


def _generated_name(i):
    """Names of generated devices: GBK text, markup characters and plain."""
    kind = i % 3
    if kind == 0:
        return "摄像机%05d" % i
    if kind == 1:
        return "Cam <%d> & \"%d\"" % (i, i)
    return "Camera %05d" % i


def _expand(data):
    """Adds the generated devices of `extra_devices` to the lists."""
    for user, count in data.get("extra_devices", {}).items():
        devices = data["devices"].setdefault(user, [])
        storage = data["storage"].setdefault(user, [])
        for i in range(int(count)):
            sn = "GEN%05d" % i
            name = _generated_name(i)
            devices.append(_device(100000 + i, sn, name, remote_type=i % 2,
                                   channels=(1, 4, 16, 40)[i % 4], online=i % 2))
            storage.append(_storage(100000 + i, sn, name, "", 1, 0))
    data["extra_devices"] = {}


class Model:
    """The model behind one lock; handlers read and change it through here."""

    def __init__(self, overrides):
        self._overrides = [copy.deepcopy(o) for o in overrides]
        self.lock = threading.RLock()
        self.data = None
        # token -> folder -> set of deleted names
        self.deleted = {}
        self.reset()

    def reset(self):
        with self.lock:
            self.data = default_model()
            for override in self._overrides:
                merge(self.data, override)
            _expand(self.data)
            self.deleted = {}

    def apply(self, override):
        with self.lock:
            merge(self.data, override)
            _expand(self.data)

    def snapshot(self):
        with self.lock:
            return copy.deepcopy(self.data)

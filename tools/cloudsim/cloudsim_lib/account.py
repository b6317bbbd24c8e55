"""The account server and the push servlet: one handler per MsgType."""

from . import model as m
from .xmlmsg import document, element, empty_element, result_reply

LOGIN_NO_USER = "User not exists!"
LOGIN_INACTIVE = "The user is not active!"
LOGIN_EXPIRED = "The higher authority manager serves already expired!"
BAD_REQUEST = "Bad request"


def _user(data, name):
    return data["users"].get(name)


def _account_check(data, name, password):
    """None when the account may act, else the Result text that refuses it."""
    user = _user(data, name)
    if user is None:
        return LOGIN_NO_USER
    if user.get("password") != password:
        return "2"
    return None


def user_login(data, req):
    user = _user(data, req.get("UserName"))
    if user is None:
        result = LOGIN_NO_USER
    elif user.get("state") == m.INACTIVE:
        result = LOGIN_INACTIVE
    elif user.get("state") == m.EXPIRED:
        result = LOGIN_EXPIRED
    elif user.get("password") != req.get("UserPwd"):
        result = "2"
    else:
        result = "0"
    return result_reply("UserLoginRsp", result)


def post_remote_info(data, req):
    refusal = _account_check(data, req.get("UserID"), req.get("UserPwd"))
    if refusal is not None:
        return result_reply("PostRemoteInfoRsp", refusal)
    devices = data["devices"].get(req.get("UserID"), [])
    inner = element("MsgType", "PostRemoteInfoRsp") + element("Result", "0")
    inner += "".join(empty_element("Remote", d) for d in devices)
    return document("SPPacket", inner)


def find_password(data, req):
    email = req.get("UserEmail")
    known = any(u.get("email") == email or name == email for name, u in data["users"].items())
    return result_reply("UseFindPwdRsp", "0" if email and known else "1")


def register(data, req):
    email, password = req.get("UserName"), req.get("UserPwd")
    taken = email in data["users"] or any(u.get("email") == email for u in data["users"].values())
    if not email or taken or email in data.get("refused_emails", []):
        return result_reply("UserRegRsp", "1")
    if not password:
        return result_reply("UserRegRsp", "3")
    data["users"][email] = {"password": password, "state": m.ACTIVE, "email": email}
    return result_reply("UserRegRsp", "0")


def storage_type(data, req):
    records = data["storage"].get(req.get("UserToken"), [])
    inner = element("MsgType", "GetDevicesStorageTypeRsp")
    inner += "".join(empty_element("Remote", r) for r in records)
    return document("SPPacket", inner)


def storage_services(data, req):
    inner = element("MsgType", "GetStorageServicesRsp")
    if _user(data, req.get("UserToken")) is not None:
        inner += "".join(empty_element("Services", s) for s in data["services"])
    return document("SPPacket", inner)


def _activation_result(data, req):
    user = req.get("UserID")
    if _user(data, user) is None:
        return "2"
    sn = req.remote.get("SN", "")
    if not sn:
        return "3"
    if any(d.get("SN") == sn for d in data["devices"].get(user, [])):
        return "1"
    if any(d.get("SN") == sn for other, devices in data["devices"].items() if other != user
           for d in devices):
        return "4"
    devices = data["devices"].setdefault(user, [])
    next_id = 1 + max([int(d.get("RemoteID", "0") or 0) for ds in data["devices"].values()
                       for d in ds] + [5000])
    remote = req.remote
    devices.append(m._device(next_id, sn, remote.get("IpcName", ""),
                             channels=int(remote.get("ChannelNum", "1") or 1),
                             ViewUser=remote.get("ViewUser", ""),
                             ViewUserPwd=remote.get("ViewPwd", ""),
                             TCPPort=remote.get("TcpPort", ""),
                             UDPPort=remote.get("UdpPort", ""),
                             MAC=remote.get("MacAdr", ""),
                             ChannelName1=remote.get("ChannelName", "")))
    return "0"


def activate(data, req):
    result = _activation_result(data, req)
    inner = element("MsgType", "PostActiveServerRsp")
    inner += empty_element("Remote", {"SN": req.remote.get("SN", ""), "Result": result})
    return document("SPPacket", inner)


def add_service(data, req):
    code = "0" if _user(data, req.get("UserToken")) is not None else "1"
    return document("SPPacket", element("MsgType", "AddSServiceRsp") + element("ErrorCode", code))


def _bound_device(data, req):
    """(device, None) for the account's device a rename or deletion names,
    or (None, the Result that refuses the request)."""
    refusal = _account_check(data, req.get("UserID"), req.get("UserPwd"))
    if refusal is not None:
        return None, refusal
    for device in data["devices"].get(req.get("UserID"), []):
        if device.get("RemoteID") == req.get("RemoteID"):
            return device, None
    return None, "1"


def modify_device(data, req):
    device, refusal = _bound_device(data, req)
    if refusal is not None:
        return result_reply("PostMfyRemoteRsp", refusal)
    device["ViewUser"] = req.get("ViewUser", device["ViewUser"])
    device["ViewUserPwd"] = req.get("ViewUserPwd", device["ViewUserPwd"])
    device["RemoteName"] = req.get("RemoteName", device["RemoteName"])
    if "DevNum" in req.fields:
        device["DevNum"] = req.get("DevNum")
    if "DevType" in req.fields:
        device["RemoteType"] = req.get("DevType")
    for record in data["storage"].get(req.get("UserID"), []):
        if record.get("KVID") == device.get("SN"):
            record["DevicesName"] = device["RemoteName"]
    return result_reply("PostMfyRemoteRsp", "0")


def delete_device(data, req):
    device, refusal = _bound_device(data, req)
    if refusal is not None:
        return result_reply("PostDelRemoteRsp", refusal)
    user = req.get("UserID")
    data["devices"][user].remove(device)
    data["storage"][user] = [r for r in data["storage"].get(user, [])
                             if r.get("KVID") != device.get("SN")]
    return result_reply("PostDelRemoteRsp", "0")


def set_storage_service(data, req):
    user, sn, server_type = req.get("UserToken"), req.get("RemoteID"), req.get("ServerTypeID")
    if _user(data, user) is None:
        return result_reply("SetStorageServicesRsp", LOGIN_NO_USER)
    if not any(d.get("SN") == sn for d in data["devices"].get(user, [])):
        return result_reply("SetStorageServicesRsp", "1")
    records = data["storage"].setdefault(user, [])
    for record in records:
        if record.get("KVID") == sn:
            record["IsOpen"] = "1"
            if server_type:
                record["ServerTypeID"] = server_type
            break
    else:
        records.append(m._storage(len(records) + 1, sn, "", "", server_type or "1", 1))
    return result_reply("SetStorageServicesRsp", "0")


def set_push_info(data, req):
    user, kvid, kind = req.get("UserOwer"), req.get("KVID"), req.get("Type")
    if _user(data, user) is None:
        return result_reply("ClientSetPushInfoRsp", LOGIN_NO_USER)
    if kind not in ("0", "1") or not kvid:
        return result_reply("ClientSetPushInfoRsp", "1")
    data["push_subscriptions"].setdefault(user, {})[kvid] = kind
    return result_reply("ClientSetPushInfoRsp", "0")


def get_push_info(data, req):
    user, kvid = req.get("UserOwer"), req.get("KVID")
    receives = data["push_subscriptions"].get(user, {}).get(kvid) == "1"
    return result_reply("ClientGetPushInfoRsp", "0" if receives else "1")


def _alarm(data, i):
    listed = data.get("alarm_messages")
    if listed is not None:
        return listed[i]
    devices = ["SN0001", "SN0002", "NVR0040"]
    return {
        "MsgTitle": "报警消息 %d" % (i + 1),
        "KVID": devices[i % len(devices)],
        "MsgType": str(i % 6),
        "MsgContent": "Alarm %d <motion> & sound" % (i + 1),
        "SendTime": "2026-12-%02d %02d:%02d:%02d" % (1 + i // 1440 % 28, i // 60 % 24, i % 60,
                                                     (i * 7) % 60),
    }


def _system(data, i):
    listed = data.get("system_messages")
    if listed is not None:
        return listed[i]
    return {
        "Title": "系统通知 %d" % (i + 1),
        "Content": "System notice %d: maintenance & <update>" % (i + 1),
        "SendTime": "2026-11-%02d 08:00:%02d" % (1 + i % 28, i % 60),
        "Others": "",
    }


def _page(data, req, kind):
    """A page of pushed messages from CurrentFirstNum to CurrentLastNum."""
    user = req.get("UserOwer")
    listed = data.get(kind + "_messages")
    total = len(listed) if listed is not None else int(data.get(kind + "_count", 0))
    if user not in data.get("message_users", []):
        total = 0
    try:
        first = max(0, int(req.get("CurrentFirstNum")))
        last = int(req.get("CurrentLastNum"))
    except ValueError:
        first, last = 0, -1
    make = _alarm if kind == "alarm" else _system
    inner = element("TotalNum", total)
    for i in range(first, min(last, total - 1) + 1):
        inner += empty_element("MsgGroup", make(data, i))
    return document("SPPacket", element("Result", "0") + inner)


def alarm_page(data, req):
    return _page(data, req, "alarm")


def system_page(data, req):
    return _page(data, req, "system")


HANDLERS = {
    "UserLoginReq": user_login,
    "PostRemoteInfoReq": post_remote_info,
    "UseFindPwdReq": find_password,
    "UserRegReq": register,
    "GetDevicesStorageType": storage_type,
    "GetStorageServices": storage_services,
    "PostActiveServerReq": activate,
    "AddSService": add_service,
    "PostMfyRemoteReq": modify_device,
    "PostDelRemoteReq": delete_device,
    "SetStorageServices": set_storage_service,
    "ClientSetPushInfo": set_push_info,
    "ClientGetPushInfo": get_push_info,
}

PUSH_HANDLERS = {
    "ClientGetPushAlarmInfo": alarm_page,
    "ClientGetPushSysInfo": system_page,
}


def answer(data, req, push):
    """The reply body for a parsed request on the account (push False) or
    push (push True) listener."""
    if not req.well_formed and not req.fields:
        return result_reply(req.msg_type or "Unknown", BAD_REQUEST)
    handlers = PUSH_HANDLERS if push else HANDLERS
    handler = handlers.get(req.msg_type)
    if handler is None:
        return result_reply(req.msg_type or "Unknown", "Unknown MsgType")
    return handler(data, req)

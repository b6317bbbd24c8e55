"""Reading SPPacket request bodies and writing the XML replies."""

import re
import xml.etree.ElementTree as ET
from xml.sax.saxutils import escape

REPLY_DECLARATION = '<?xml version="1.0" encoding="GBK"?>'
_DECLARATION = re.compile(r"^\s*<\?xml[^>]*\?>", re.S)


class Request:
    """One SPPacket: its type, the child elements' texts and, for the
    activation request, the attributes of its `Remote` element.
    `well_formed` is False when the body is not XML a parser accepts."""

    def __init__(self):
        self.msg_type = ""
        self.fields = {}
        self.remote = {}
        self.well_formed = False

    def get(self, name, default=""):
        return self.fields.get(name, default)


def decode_body(body):
    """GBK bytes as text; bytes that are not GBK become U+FFFD."""
    return body.decode("gbk", errors="replace")


def msg_type_of(body):
    """The MsgType of a body, also of one that is not well-formed."""
    match = re.search(r"<MsgType>(.*?)</MsgType>", decode_body(body), re.S)
    return match.group(1).strip() if match else ""


def parse_request(body, lenient):
    request = Request()
    text = _DECLARATION.sub("", decode_body(body), count=1)
    try:
        root = ET.fromstring(text)
        request.well_formed = True
        for child in root:
            if child.tag == "Remote":
                request.remote = dict(child.attrib)
            else:
                request.fields[child.tag] = child.text or ""
        request.msg_type = request.fields.get("MsgType", "")
        return request
    except ET.ParseError:
        pass
    request.msg_type = msg_type_of(body)
    if lenient:
        for name in dict.fromkeys(re.findall(r"<(\w+)>", text)):
            match = re.search(r"<%s>(.*?)</%s>" % (name, name), text, re.S)
            if match and name != "SPPacket":
                request.fields.setdefault(name, match.group(1))
        match = re.search(r"<Remote\s(.*?)/?>", text, re.S)
        if match:
            request.remote = dict(re.findall(r'(\w+)="(.*?)"', match.group(1), re.S))
    return request


def element(name, text):
    return "<%s>%s</%s>" % (name, escape(str(text)), name)


def empty_element(name, attributes):
    """<name a="..." .../> with the attributes in the order given."""
    parts = ["<" + name]
    for key, value in attributes.items():
        parts.append(' %s="%s"' % (key, escape(str(value), {'"': "&quot;"})))
    parts.append("/>")
    return "".join(parts)


def document(root, inner):
    """A reply document as GBK bytes (characters outside GBK become '?')."""
    text = "%s<%s>%s</%s>" % (REPLY_DECLARATION, root, inner, root)
    return text.encode("gbk", errors="replace")


def result_reply(msg_type, result, extra=""):
    return document("SPPacket", element("MsgType", msg_type) + element("Result", result) + extra)


def refusal(msg_type):
    """The server's refusal of a request of `msg_type`: its reply type
    ("UserLoginReq" -> "UserLoginRsp", "GetStorageServices" ->
    "GetStorageServicesRsp") with Result "2" and nothing else."""
    base = msg_type[:-3] if msg_type.endswith("Req") else msg_type
    return result_reply(base + "Rsp", "2")


def without_result(body):
    """A reply changed so that it has no Result element (and no ErrorCode)."""
    return re.sub(rb"<(Result|ErrorCode)>.*?</\1>|\sResult=\"[^\"]*\"", b"", body, flags=re.S)


def malformed(body):
    """A reply that no XML reader accepts: the root is closed by the wrong tag."""
    match = re.search(rb"</(\w+)>\s*$", body)
    if match:
        return body[: match.start()] + b"</" + match.group(1) + b"X>"
    return body + b"<unclosed>"

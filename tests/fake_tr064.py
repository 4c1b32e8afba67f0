#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""A home router's TR-064 dial help for the tests, on 127.0.0.1 only.

Serves /tr64desc.xml without authentication and the X_VoIP actions behind HTTP digest
authentication (MD5, qop=auth), as a router does. Every action that passed the digest is
appended to the record file as one line "ACTION ARGUMENT". Prints the port once listening.

  fake_tr064.py RECORD [--user U] [--password P] [--mode MODE] [--https CERT KEY]

Modes: ok; refuse (every digest is wrong); fault820 (dial help switched off); fault606;
big (a body past 1 MiB); broken (no well-formed XML); html (wrong content type); redirect;
slow (answers after 10 s); nodesc (the description lacks the dial help).
"""
import argparse
import hashlib
import http.server
import os
import re
import ssl
import sys
import threading
import time

REALM = "F!Box SOAP-Auth"
VOIP = "urn:dslforum-org:service:X_VoIP:1"
CONTROL = "/upnp/control/x_voip"
PHONES = ["Küche", "Wohnzimmer", "ISDN-Telefon"]

DESC = """<?xml version="1.0"?>
<root xmlns="urn:dslforum-org:device-1-0">
 <device><deviceType>urn:dslforum-org:device:InternetGatewayDevice:1</deviceType>
  <serviceList>
   <service><serviceType>urn:dslforum-org:service:DeviceInfo:1</serviceType>
    <controlURL>/upnp/control/deviceinfo</controlURL></service>
   {voip}
  </serviceList>
 </device>
</root>
"""
VOIP_SERVICE = """<service><serviceType>{0}</serviceType><serviceId>urn:X_VoIP-com:serviceId:X_VoIP1</serviceId>
    <controlURL>{1}</controlURL><eventSubURL>/upnp/control/x_voip</eventSubURL>
    <SCPDURL>/x_voipSCPD.xml</SCPDURL></service>""".format(VOIP, CONTROL)


def envelope(inner):
    return ('<?xml version="1.0"?>\n<s:Envelope xmlns:s="http://schemas.xmlsoap.org/soap/envelope/" '
            's:encodingStyle="http://schemas.xmlsoap.org/soap/encoding/"><s:Body>'
            + inner + '</s:Body></s:Envelope>\n').encode()


def fault(code, text):
    return envelope('<s:Fault><faultcode>s:Client</faultcode><faultstring>UPnPError</faultstring>'
                    '<detail><UPnPError xmlns="urn:dslforum-org:control-1-0"><errorCode>%d'
                    '</errorCode><errorDescription>%s</errorDescription></UPnPError></detail>'
                    '</s:Fault>' % (code, text))


def md5(s):
    return hashlib.md5(s.encode()).hexdigest()


class State:
    def __init__(self, args):
        self.args = args
        self.phone = PHONES[0]
        self.nonce = os.urandom(8).hex()
        self.lock = threading.Lock()

    def record(self, line):
        with self.lock, open(self.args.record, "a", encoding="utf-8") as f:
            f.write(line + "\n")


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, fmt, *a):
        pass

    def send(self, status, body, ctype='text/xml; charset="utf-8"', extra=()):
        self.send_response(status)
        self.send_header("Content-Type", ctype)
        self.send_header("Content-Length", str(len(body)))
        for k, v in extra:
            self.send_header(k, v)
        self.end_headers()
        self.wfile.write(body)

    def challenge(self):
        st = self.server.state
        self.send(401, b"<html>401 Unauthorized</html>", "text/html",
                  [("WWW-Authenticate", 'Digest realm="%s", nonce="%s", algorithm=MD5, qop="auth"'
                    % (REALM, st.nonce))])

    def digest_ok(self):
        st = self.server.state
        h = self.headers.get("Authorization", "")
        if not h.startswith("Digest "):
            return False
        f = {k: a or b for k, a, b in re.findall(r'(\w+)=(?:"([^"]*)"|([^,\s]*))', h[7:])}
        if f.get("username") != st.args.user or f.get("nonce") != st.nonce:
            return False
        if st.args.mode == "refuse":
            return False
        ha1 = md5("%s:%s:%s" % (st.args.user, REALM, st.args.password))
        ha2 = md5("%s:%s" % (self.command, f.get("uri", "")))
        if f.get("qop"):
            want = md5(":".join([ha1, st.nonce, f.get("nc", ""), f.get("cnonce", ""), f["qop"], ha2]))
        else:
            want = md5(":".join([ha1, st.nonce, ha2]))
        return f.get("response") == want and f.get("uri") == self.path

    def do_GET(self):
        st = self.server.state
        if self.path != "/tr64desc.xml":
            return self.send(404, b"<html>404</html>", "text/html")
        if st.args.mode == "redirect":
            return self.send(302, b"", "text/html", [("Location", "http://127.0.0.1:1/elsewhere")])
        voip = "" if st.args.mode == "nodesc" else VOIP_SERVICE
        self.send(200, DESC.format(voip=voip).encode(), "text/xml")

    def do_POST(self):
        st = self.server.state
        body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
        if self.path != CONTROL:
            return self.send(404, b"<html>404</html>", "text/html")
        if not self.digest_ok():
            return self.challenge()
        soap = self.headers.get("SOAPACTION", "").strip('"')
        service, _, action = soap.partition("#")
        text = body.decode("utf-8", "replace")
        if service != VOIP or ("<u:%s " % action) not in text and ("<u:%s>" % action) not in text:
            return self.send(500, fault(401, "Invalid Action"))
        args = dict(re.findall(r"<(New[\w-]+)>([^<]*)</\1>", text))
        mode = st.args.mode
        st.record(("%s %s" % (action, " ".join(args.values()))).strip())
        if mode == "slow":
            time.sleep(10)
        if mode == "big":
            return self.send(200, envelope("<u:%sResponse xmlns:u=\"%s\">" % (action, VOIP)
                                           + "x" * (1 << 20) + "</u:%sResponse>" % action))
        if mode == "broken":
            return self.send(200, b'<?xml version="1.0"?><s:Envelope xmlns:s="x"><s:Body><u:')
        if mode == "html":
            return self.send(200, b"<html>Anmeldung</html>", "text/html")
        if action == "X_AVM-DE_DialNumber":
            if mode == "fault820":
                return self.send(500, fault(820, "Internal Error"))
            if mode == "fault606":
                return self.send(500, fault(606, "Action Not Authorized"))
            out = ""
        elif action == "X_AVM-DE_DialHangup":
            out = ""
        elif action == "X_AVM-DE_DialGetConfig":
            out = "<NewX_AVM-DE_PhoneName>%s</NewX_AVM-DE_PhoneName>" % st.phone
        elif action == "X_AVM-DE_DialSetConfig":
            st.phone = args.get("NewX_AVM-DE_PhoneName", "")
            out = ""
        elif action == "X_AVM-DE_GetPhonePort":
            i = int(args.get("NewIndex", "0"))
            if not 1 <= i <= len(PHONES):
                return self.send(500, fault(713, "SpecifiedArrayIndexInvalid"))
            out = "<NewX_AVM-DE_PhoneName>%s</NewX_AVM-DE_PhoneName>" % PHONES[i - 1]
        else:
            return self.send(500, fault(401, "Invalid Action"))
        self.send(200, envelope('<u:%sResponse xmlns:u="%s">%s</u:%sResponse>'
                                % (action, VOIP, out, action)))


def main():
    p = argparse.ArgumentParser()
    p.add_argument("record")
    p.add_argument("--user", default="dorsval")
    p.add_argument("--password", default="geheim")
    p.add_argument("--mode", default="ok")
    p.add_argument("--https", nargs=2, metavar=("CERT", "KEY"))
    args = p.parse_args()
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    # A client that gives up on a slow answer is no error of the fake.
    server.handle_error = lambda request, address: None
    server.state = State(args)
    if args.https:
        ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        ctx.load_cert_chain(args.https[0], args.https[1])
        server.socket = ctx.wrap_socket(server.socket, server_side=True)
    print(server.server_address[1], flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/python3
"""Loopback stand-in for the application server, for tests only.

Listens on 127.0.0.1 only, on ports the system picks, and prints them as one
JSON line on stdout. It ends by itself after --lifetime seconds, or after
--idle seconds without a request. Listeners:
  api       the application API over plain HTTP, with the control API /__test/*
  api_tls   the same API over TLS, under a certificate of a test CA ("ca")
  files     a second origin (object storage at POST /upload, redirect targets); logs requests
  badtls    TLS under a certificate nobody trusts
  blackhole accepts connections and never answers
  closed    a port that was bound and released, so connecting is refused
"""

import argparse
import asyncio
import base64
import email.parser
import email.policy
import hashlib
import itertools
import json
import os
import re
import shutil
import socket
import ssl
import subprocess
import sys
import tempfile
import time
import uuid

from aiohttp import web

import document_conversions  # Office conversion tasks
import payload_literals  # payload strings kept as they came
import sync_blob_downloads  # sync blob downloads and object storage

API = "/app-api/v1"
# The account a control call means when it names none and no copy tells.
DEFAULT_PHONE = "13800138000"
ACCESS_SECONDS = 7200
SESSION_SECONDS = 30 * 24 * 3600


def now_ms():
    return int(time.time() * 1000)


def envelope(data=None, code=0, message=""):
    return {"code": code, "message": message, "data": data, "isSuccess": code == 0, "serverTime": now_ms()}


class State:
    def __init__(self):
        self.reset()

    def reset(self):
        self.requests = []
        self.faults = []
        self.accounts = {"13800138000": {"password": "secret123", "accountId": "acc-1", "nickname": "岚屿用户",
                                         "hasPassword": True}}
        self.access_tokens = {}   # token -> phone
        self.refresh_tokens = {}  # token -> phone
        self.token_devices = {}   # access or refresh token -> the device it was issued to
        self.sms = {}             # phone -> last code
        self.counter = itertools.count(1)
        # The cloud state of a set is its account's: the keys below begin
        # with the phone of the account, then the set's id.
        self.push_seen = {}       # (phone, studySetId, clientChangeId) -> accepted record
        self.objects = {}         # (phone, studySetId, objectType, objectId) -> revision
        self.object_payloads = {} # (phone, studySetId, objectType, objectId) -> the payload now on the server
        self.seq = {}             # (phone, studySetId) -> latest seq
        self.events = []
        self.in_flight = 0
        self.last_request = time.monotonic()
        self.refused_sets = {}    # studySetId -> message every push of it is refused with
        self.upload_sessions = {} # uploadSessionId -> session, with the stored bytes once uploaded
        self.blobs = {}           # (studySetId, blobId) -> committed blob
        self.uploads_in_flight = 0
        self.max_concurrent_uploads = 0


state = State()
files_base = ""


def take_fault(method, path):
    for fault in state.faults:
        match = fault.get("match", {})
        if match.get("method", method).upper() != method:
            continue
        if match.get("path") not in (None, path):
            continue
        if fault.get("times", 1) <= 0:
            continue
        fault["times"] = fault.get("times", 1) - 1
        return fault
    return None


async def record(request, listener):
    raw = await request.read()
    try:
        body_text = raw.decode("utf-8")
        encoded = False
    except UnicodeDecodeError:
        body_text = base64.b64encode(raw).decode("ascii")
        encoded = True
    entry = {
        "t_ms": now_ms(), "listener": listener, "method": request.method, "path": request.path,
        "query": request.query_string, "authorization": request.headers.get("Authorization"),
        "idempotencyKey": request.headers.get("X-Idempotency-Key"),
        "contentType": request.headers.get("Content-Type"), "rawBody": body_text, "base64": encoded,
        "concurrentAtStart": state.in_flight,
    }
    state.requests.append(entry)
    state.last_request = time.monotonic()
    return raw, entry


def json_body(raw):
    try:
        return json.loads(raw.decode("utf-8")) if raw else {}
    except ValueError:
        return {}


def app_body(entry):
    """The body of a recorded request, read once more from its text."""
    if entry["base64"] or not entry["rawBody"]:
        return {}
    try:
        return payload_literals.loads(entry["rawBody"])
    except ValueError:
        return {}


def bearer_phone(request):
    header = request.headers.get("Authorization", "")
    if not header.startswith("Bearer "):
        return None
    return state.access_tokens.get(header[len("Bearer "):])


def issue_session(phone, device_id="", device_type=""):
    n = next(state.counter)
    access, refresh = "at-%d-%s" % (n, uuid.uuid4().hex[:8]), "rt-%d-%s" % (n, uuid.uuid4().hex[:8])
    state.access_tokens[access] = phone
    state.refresh_tokens[refresh] = phone
    state.token_devices[access] = state.token_devices[refresh] = device_id
    now = now_ms()
    return {"accessToken": access, "refreshToken": refresh, "deviceId": device_id, "deviceType": device_type,
            "accessTokenExpiresAt": now + ACCESS_SECONDS * 1000, "sessionExpiresAt": now + SESSION_SECONDS * 1000}


def profile_of(phone):
    account = state.accounts[phone]
    return {"userId": "user-" + account["accountId"], "accountId": account["accountId"],
            "nickname": account.get("nickname", ""), "avatarUrl": account.get("avatarUrl", ""), "phone": phone,
            "hasPassword": account.get("hasPassword", False), "createdAt": "2026-01-01T08:00:00.000"}


def unauthorized():
    return web.json_response({"code": 401, "message": "登录态已失效，请重新登录", "data": None}, status=401)


def ok(data=None):
    return web.json_response(envelope(data), dumps=payload_literals.dumps)


def fail(code, message):
    return web.json_response(envelope(None, code, message), dumps=payload_literals.dumps)


# --- account ---------------------------------------------------------------

async def login_password(request, body):
    phone = body.get("phone")
    account = state.accounts.get(phone)
    if not account or account.get("password") != body.get("password"):
        return fail(1003, "手机号或密码错误")
    session = issue_session(phone, body.get("deviceId", ""), body.get("deviceType", ""))
    if account.get("omitProfile"):
        return ok(session)
    return ok(dict(session, profile=profile_of(phone)))


async def login_sms(request, body):
    phone = body.get("phone")
    if not phone or state.sms.get(phone) != body.get("smsCode"):
        return fail(1005, "验证码错误")
    state.accounts.setdefault(phone, {"accountId": "acc-%d" % next(state.counter), "nickname": ""})
    session = issue_session(phone, body.get("deviceId", ""), body.get("deviceType", ""))
    return ok(dict(session, profile=profile_of(phone)))


async def refresh(request, body):
    phone = state.refresh_tokens.pop(body.get("refreshToken"), None)
    if phone is None:
        return fail(1002, "登录态已失效，请重新登录")
    return ok(issue_session(phone, state.token_devices.get(body.get("refreshToken"), "")))


async def logout(request, body):
    return ok(None)


async def sms_send(request, body):
    phone = body.get("phone", "")
    code = "%06d" % (next(state.counter) % 1000000)
    state.sms[phone] = code
    return ok({"smsTicket": uuid.uuid4().hex, "expireSeconds": 300})


async def bootstrap(request, body):
    return ok({"authCapabilities": {"smsLoginEnabled": True, "passwordLoginEnabled": True},
               "supportInfo": {"serviceHours": "工作日 09:00 - 18:00",
                               "channels": [{"type": "email", "label": "联系邮箱", "value": "help@example.test"}]}})


def authed(handler):
    async def wrapper(request, body):
        phone = bearer_phone(request)
        if phone is None:
            return unauthorized()
        return await handler(request, body, phone)
    return wrapper


@authed
async def profile(request, body, phone):
    if request.method == "PATCH" and "nickname" in body:
        state.accounts[phone]["nickname"] = body["nickname"]
    return ok(profile_of(phone))


@authed
async def avatar(request, body, phone):
    state.accounts[phone]["avatarUrl"] = "https://files.example.test/avatars/%s" % body.get("fileKey", "")
    return ok(profile_of(phone))


@authed
async def password_set(request, body, phone):
    if state.sms.get(phone) != body.get("smsCode"):
        return fail(1005, "验证码错误")
    state.accounts[phone].update(password=body.get("password") or body.get("newPassword"), hasPassword=True)
    return ok(None)


async def password_reset(request, body):
    phone = body.get("phone")
    if phone not in state.accounts or state.sms.get(phone) != body.get("smsCode"):
        return fail(1005, "验证码错误")
    state.accounts[phone].update(password=body.get("newPassword"), hasPassword=True)
    return ok(None)


@authed
async def deletion_preview(request, body, phone):
    return ok({"localStudySetCount": 0, "localDocumentCount": 0, "warningText": "注销后数据无法恢复"})


@authed
async def deletion_confirm(request, body, phone):
    if state.sms.get(phone) != body.get("smsCode"):
        return fail(1005, "验证码错误")
    del state.accounts[phone]
    for tokens in (state.access_tokens, state.refresh_tokens):
        for token in [t for t, p in tokens.items() if p == phone]:
            del tokens[token]
    return ok({"deleted": True})


async def support_contact(request, body):
    return ok({"serviceHours": "工作日 09:00 - 18:00",
               "channels": [{"type": "email", "label": "联系邮箱", "value": "help@example.test"}]})


@authed
async def events_batch(request, body, phone):
    events = body.get("events", [])
    state.events.extend(events)
    return ok({"acceptedCount": len(events), "rejectedCount": 0})


# --- sync push ---------------------------------------------------------------

def account_of_set(set_id, body=None):
    """The account a control call means: the phone it names, else the owner
    of the set's copy, else the default account."""
    if body and body.get("phone"):
        return body["phone"]
    owners = [phone for phone, owned in getattr(state, "copies", {}) if owned == set_id]
    return owners[0] if owners else DEFAULT_PHONE


def object_key(phone, set_id, change):
    return (phone, set_id, change.get("objectType"), change.get("objectId"))


def accept_object_change(phone, set_id, change):
    """The object's next revision, with the change's payload as the object now."""
    key = object_key(phone, set_id, change)
    state.objects[key] = state.objects.get(key, 0) + 1
    deleted = change.get("operation") == "delete"
    state.object_payloads[key] = "{}" if deleted else change.get("payloadJson", "{}")
    return state.objects[key]


@authed
async def sync_push(request, body, phone):
    set_id = body.get("studySetId", "")
    if set_id in state.refused_sets:
        return fail(1902, state.refused_sets[set_id])
    for change in body.get("changes", []):
        for ref in change.get("blobRefs", []):
            if (set_id, ref.get("blobId")) not in state.blobs:
                return fail(1901, "文件不存在")
    accepted, conflicts = [], []
    for change in body.get("changes", []):
        seen = state.push_seen.get((phone, set_id, change.get("clientChangeId")))
        if seen:
            accepted.append(seen)
            continue
        key = object_key(phone, set_id, change)
        revision = state.objects.get(key, 0)
        if change.get("baseRevision", 0) != revision:
            conflicts.append({"clientChangeId": change.get("clientChangeId"), "objectType": key[2],
                              "objectId": key[3], "serverRevision": revision,
                              "serverPayloadJson": state.object_payloads.get(key, "{}")})
            continue
        revision = accept_object_change(phone, set_id, change)
        state.seq[(phone, set_id)] = state.seq.get((phone, set_id), 0) + 1
        record_ = {"clientChangeId": change.get("clientChangeId"), "seq": state.seq[(phone, set_id)],
                   "revision": revision}
        state.push_seen[(phone, set_id, change.get("clientChangeId"))] = record_
        accepted.append(record_)
    return ok({"accepted": accepted, "conflicts": conflicts, "latestSeq": state.seq.get((phone, set_id), 0)})


# --- blobs ---------------------------------------------------------------------

@authed
async def blob_upload_token(request, body, phone):
    session_id = "us-%d" % next(state.counter)
    session = {"uploadSessionId": session_id, "studySetId": body.get("studySetId", ""),
               "sha256": body.get("sha256", ""), "sizeBytes": body.get("sizeBytes", 0),
               "mimeType": body.get("mimeType", ""), "uploadToken": "ut-" + uuid.uuid4().hex,
               "uploadObjectKey": "blobs/%s/%s" % (body.get("studySetId", ""), session_id), "data": None}
    state.upload_sessions[session_id] = session
    return ok({"uploadSessionId": session_id, "uploadUrl": files_base + "/upload",
               "uploadToken": session["uploadToken"], "uploadObjectKey": session["uploadObjectKey"],
               "tempObjectKey": "tmp/" + session["uploadObjectKey"], "expiresAt": now_ms() + 600000})


@authed
async def blob_commit(request, body, phone):
    session = state.upload_sessions.get(body.get("uploadSessionId"))
    if session is None or session["data"] is None:
        return fail(1901, "文件不存在")
    data = session["data"]
    if hashlib.sha256(data).hexdigest() != session["sha256"] or len(data) != session["sizeBytes"]:
        return fail(1903, "文件校验失败")
    blob = {"studySetId": session["studySetId"], "blobId": "blob-" + session["sha256"][:16],
            "sha256": session["sha256"], "sizeBytes": len(data), "mimeType": session["mimeType"],
            "objectKey": session["uploadObjectKey"]}
    state.blobs[(blob["studySetId"], blob["blobId"])] = blob
    return ok(blob)


def multipart_fields(content_type, raw):
    message = email.parser.BytesParser(policy=email.policy.default).parsebytes(
        b"Content-Type: " + (content_type or "").encode("latin-1") + b"\r\n\r\n" + raw)
    if not message.is_multipart():
        return []
    return [(part.get_param("name", header="content-disposition"), part.get_payload(decode=True) or b"")
            for part in message.iter_parts()]


async def storage_upload(request, raw, entry):
    fields = multipart_fields(request.headers.get("Content-Type"), raw)
    entry["fieldOrder"] = [name for name, _ in fields]
    values = dict(fields)
    token = values.get("token", b"").decode("utf-8", "replace")
    session = next((s for s in state.upload_sessions.values() if s["uploadToken"] == token), None)
    if session is None or values.get("key", b"").decode("utf-8", "replace") != session["uploadObjectKey"]:
        return web.json_response({"error": "bad token"}, status=403)
    session["data"] = values.get("file", b"")
    return web.json_response({"key": session["uploadObjectKey"]})


async def echo(request, body):
    return ok({"method": request.method, "query": request.query_string, "body": body})


ROUTES = {
    ("POST", API + "/auth/login/password"): login_password,
    ("POST", API + "/auth/login/sms"): login_sms,
    ("POST", API + "/auth/refresh"): refresh,
    ("POST", API + "/auth/logout"): logout,
    ("POST", API + "/auth/sms/send"): sms_send,
    ("GET", API + "/app/bootstrap"): bootstrap,
    ("GET", API + "/account/profile"): profile,
    ("PATCH", API + "/account/profile"): profile,
    ("PATCH", API + "/account/avatar"): avatar,
    ("POST", API + "/account/password/set"): password_set,
    ("POST", API + "/account/password/change"): password_set,
    ("POST", API + "/account/password/reset"): password_reset,
    ("POST", API + "/account/deletion/preview"): deletion_preview,
    ("POST", API + "/account/deletion/confirm"): deletion_confirm,
    ("GET", API + "/support/contact"): support_contact,
    ("POST", API + "/events/batch"): events_batch,
    ("POST", API + "/sync/push"): sync_push,
    ("POST", API + "/sync/blob/upload-token"): blob_upload_token,
    ("POST", API + "/sync/blob/commit"): blob_commit,
}
sync_blob_downloads.install(sys.modules[__name__])


# --- application update, activity centre, support contact -------------------
# Installers and posters live in UPDATE.files and are served at /files/<name>
# on the files listener (and on the API listeners, for addresses that the
# client moves from a loopback host onto the API origin). Knobs per file:
# size or contentBase64, chunked (no Content-Length), stallAfterBytes,
# corrupt (the served bytes differ from the digest), status, redirectTo.

class UpdateState:
    def __init__(self):
        self.reset()

    def reset(self):
        self.check = {"hasUpdate": False, "isForceUpdate": False, "latestVersion": "1.0.0",
                      "latestBuildNumber": 1, "releaseNotes": [], "currentVersion": "1.0.0"}
        self.activities = []
        self.support = None
        self.files = {}


UPDATE = UpdateState()


def file_bytes(described):
    if "contentBase64" in described:
        return base64.b64decode(described["contentBase64"])
    size = int(described.get("size", 0))
    pattern = bytes(range(256))
    return (pattern * (size // 256 + 1))[:size]


async def update_check(request, body):
    return ok(UPDATE.check)


async def activity_center(request, body):
    return ok(UPDATE.activities)


async def support_contact_seeded(request, body):
    if UPDATE.support is None:
        return await support_contact(request, body)
    return ok(UPDATE.support)


async def serve_file(request):
    name = request.path[len("/files/"):]
    described = UPDATE.files.get(name)
    if described is None:
        return web.Response(status=404, text="no such file")
    return await serve_described_file(request, described)


async def serve_described_file(request, described):
    if described.get("status"):
        return web.Response(status=described["status"], text="refused")
    if described.get("redirectTo"):
        raise web.HTTPFound(described["redirectTo"])
    data = described["bytes"]
    if described.get("corrupt") and data:
        data = bytes([data[0] ^ 0xFF]) + data[1:]
    response = web.StreamResponse(headers={"Content-Type": described.get("contentType", "application/octet-stream")})
    if not described.get("chunked"):
        response.content_length = len(data)
    await response.prepare(request)
    stall = described.get("stallAfterBytes")
    limit = len(data) if stall is None else min(stall, len(data))
    step = 256 * 1024
    for start in range(0, limit, step):
        await response.write(data[start:min(start + step, limit)])
        state.last_request = time.monotonic()
    if stall is not None:
        await asyncio.sleep(3600)
    await response.write_eof()
    return response


def update_control(name, body):
    if name == "update":
        UPDATE.check = body
        return {}
    if name == "activities":
        UPDATE.activities = body
        return {}
    if name == "support":
        UPDATE.support = body
        return {}
    if name == "files":
        described = dict(body)
        described["bytes"] = file_bytes(described)
        UPDATE.files[described["name"]] = described
        return {"sha256": hashlib.sha256(described["bytes"]).hexdigest(), "size": len(described["bytes"])}
    return None


ROUTES.update({
    ("POST", API + "/app/update/check"): update_check,
    ("GET", API + "/activity-center"): activity_center,
    ("GET", API + "/support/contact"): support_contact_seeded,
})

import sync_copies  # noqa: E402  (cloud copies, pull and bootstrap)
sync_copies.register(sys.modules[__name__])
import sync_hub  # noqa: E402  (realtime hub)
sync_hub.register(sys.modules[__name__])
import sync_pull_knobs  # noqa: E402  (another device's pushes, pull knobs)
sync_pull_knobs.register(sys.modules[__name__])


# (method, path pattern, handler) for paths that carry ids.
PATTERN_ROUTES = []
import backup_routes  # noqa: E402  (cloud backups)
backup_routes.register(sys.modules[__name__])


async def apply_fault(request, fault):
    if fault.get("delayMs"):
        await asyncio.sleep(fault["delayMs"] / 1000)
    if fault.get("stall"):
        await asyncio.sleep(3600)
    if fault.get("closeBeforeAnswer"):
        request.transport.close()
        return web.Response()
    if "status" not in fault and "body" not in fault:
        return None
    headers = fault.get("headers", {})
    body = fault.get("body")
    text = body if isinstance(body, str) else (json.dumps(body) if body is not None else None)
    return web.Response(status=fault.get("status", 200), headers=headers, text=text,
                        content_type=None if text is None else "application/json")


async def api_handler(request):
    _, entry = await record(request, request.app["listener"])
    state.in_flight += 1
    try:
        fault = take_fault(request.method, request.path)
        if fault:
            answer = await apply_fault(request, fault)
            if answer is not None:
                return answer
        handler = ROUTES.get((request.method, request.path)) or sync_blob_downloads.route(request.method, request.path)
        if handler is None:
            handler = next((h for m, p, h in PATTERN_ROUTES if m == request.method and re.fullmatch(p, request.path)),
                           None)
        if handler is None:
            answer = await document_conversions.handle(request, envelope, API + "/document-conversions")
            if answer is not None:
                return answer
        if handler is None and request.path.startswith(API + "/test/echo"):
            handler = echo
        if handler is None and request.path.startswith("/files/"):
            return await serve_file(request)
        if handler is None:
            return web.json_response(envelope(None, 404, "not found"), status=404)
        answer = await handler(request, app_body(entry))
        if fault and fault.get("delayAfterApplyMs"):
            await asyncio.sleep(fault["delayAfterApplyMs"] / 1000)
        return answer
    finally:
        state.in_flight -= 1


# --- control API -------------------------------------------------------------

async def control(request):
    raw = await request.read()
    body = json_body(raw)
    name = request.match_info["name"]
    if name == "reset":
        state.reset()
        UPDATE.reset()
        document_conversions.CONVERSIONS.reset()
        sync_blob_downloads.control("reset", body)
        return web.json_response({})
    answer = update_control(name, body)
    if answer is None:
        answer = document_conversions.control(name, body)
    if answer is None:
        answer = sync_blob_downloads.control(name, body)
    if answer is not None:
        return web.json_response(answer)
    if name == "faults":
        state.faults.extend(body if isinstance(body, list) else [body])
        return web.json_response({})
    if name == "seed":
        for phone, account in body.get("accounts", {}).items():
            state.accounts[phone] = account
        for token in body.get("expireAccessTokens", []) or []:
            state.access_tokens.pop(token, None)
        if body.get("expireAllAccessTokens"):
            state.access_tokens.clear()
        for item in body.get("objects", []) or []:
            key = (account_of_set(item["studySetId"], item), item["studySetId"], item["objectType"], item["objectId"])
            state.objects[key] = item["revision"]
        state.refused_sets.update(body.get("refuseSets", {}) or {})
        return web.json_response({})
    if name == "requests":
        return web.json_response(state.requests)
    if name == "sms":
        return web.json_response(state.sms)
    if name == "events":
        return web.json_response(state.events)
    if name == "uploads":
        return web.json_response({"maxConcurrent": state.max_concurrent_uploads,
                                  "blobs": list(state.blobs.values())})
    return web.json_response({"error": "unknown"}, status=404)


async def files_handler(request):
    raw, entry = await record(request, "files")
    uploading = request.method == "POST" and request.path == "/upload"
    if uploading:
        state.uploads_in_flight += 1
        state.max_concurrent_uploads = max(state.max_concurrent_uploads, state.uploads_in_flight)
    try:
        fault = take_fault(request.method, request.path)
        if fault:
            answer = await apply_fault(request, fault)
            if answer is not None:
                return answer
        if uploading:
            return await storage_upload(request, raw, entry)
        if request.path.startswith("/files/"):
            return await serve_file(request)
        if request.path.startswith("/obj/"):
            return await sync_blob_downloads.serve_object(request)
        return web.json_response(envelope({"listener": "files", "path": request.path}))
    finally:
        if uploading:
            state.uploads_in_flight -= 1


# --- listeners ---------------------------------------------------------------

def bound_socket():
    sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    sock.bind(("127.0.0.1", 0))
    sock.listen(64)
    return sock


def make_certificates(folder):
    def run(*args):
        subprocess.run(["openssl", *args], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    ca_key, ca_crt = os.path.join(folder, "ca.key"), os.path.join(folder, "ca.pem")
    run("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", ca_key, "-out", ca_crt, "-days", "2",
        "-subj", "/CN=vorazo test CA")
    key, csr, crt = (os.path.join(folder, n) for n in ("server.key", "server.csr", "server.pem"))
    run("req", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", csr, "-subj", "/CN=127.0.0.1")
    ext = os.path.join(folder, "ext.cnf")
    with open(ext, "w") as f:
        f.write("subjectAltName=IP:127.0.0.1\n")
    run("x509", "-req", "-in", csr, "-CA", ca_crt, "-CAkey", ca_key, "-CAcreateserial", "-out", crt, "-days", "2",
        "-extfile", ext)
    bad_key, bad_crt = os.path.join(folder, "bad.key"), os.path.join(folder, "bad.pem")
    run("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", bad_key, "-out", bad_crt, "-days", "2",
        "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1")
    return ca_crt, (crt, key), (bad_crt, bad_key)


def tls_context(pair):
    context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    context.load_cert_chain(*pair)
    return context


async def blackhole(reader, writer):
    state.last_request = time.monotonic()
    try:
        await asyncio.sleep(3600)
    finally:
        writer.close()


async def serve(args):
    folder = tempfile.mkdtemp(prefix="vorazo_fake_server_")
    ca, good, bad = make_certificates(folder)
    ports = {}
    runners = []

    async def site(name, handler_app, context=None):
        sock = bound_socket()
        runner = web.AppRunner(handler_app, access_log=None)
        await runner.setup()
        await web.SockSite(runner, sock, ssl_context=context).start()
        runners.append(runner)
        ports[name] = sock.getsockname()[1]

    def api_app(listener):
        app = web.Application(client_max_size=64 * 1024 * 1024)
        app["listener"] = listener
        app.router.add_route("*", "/__test/{name}", control)
        app.router.add_route("*", "/{tail:.*}", api_handler)
        return app

    files = web.Application(client_max_size=64 * 1024 * 1024)
    files.router.add_route("*", "/{tail:.*}", files_handler)
    await site("api", api_app("api"))
    await site("api_tls", api_app("api_tls"), tls_context(good))
    await site("files", files)
    global files_base
    files_base = "http://127.0.0.1:%d" % ports["files"]
    await site("badtls", api_app("badtls"), tls_context(bad))
    hole = bound_socket()
    hole_server = await asyncio.start_server(blackhole, sock=hole)
    ports["blackhole"] = hole.getsockname()[1]
    closed = bound_socket()
    ports["closed"] = closed.getsockname()[1]
    closed.close()
    ports["ca"] = ca
    print(json.dumps(ports), flush=True)

    started = time.monotonic()
    while time.monotonic() - started < args.lifetime and time.monotonic() - state.last_request < args.idle:
        await asyncio.sleep(0.2)
    hole_server.close()
    for runner in runners:
        await runner.cleanup()
    shutil.rmtree(folder, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--lifetime", type=float, default=300)
    parser.add_argument("--idle", type=float, default=60)
    args = parser.parse_args()
    try:
        asyncio.run(serve(args))
    except KeyboardInterrupt:
        pass
    sys.exit(0)


if __name__ == "__main__":
    main()

"""Cloud copies and the pull side of sync for the loopback test server.

Each account keeps its cloud copies with this server's device bindings; every
change a push accepts is appended to the copy's change log, which the pull
pages through and the bootstrap folds into one upsert per live object. A set
is its account's: another account neither pulls nor pushes it. A push is
refused for a set the account never enabled or deleted ("云端学习集不存在")
and for a device whose binding is not enabled ("当前设备未开启该学习集同步").
Controls: "syncChanges" {studySetId, changes: [...], phone} appends changes
as if another device had pushed them; "syncKnobs" {studySetId:
{needBootstrap, cloudDeleted}} forces those flags; "syncCopies" [copy...]
seeds copies. A control call that names no phone means the account holding
the set's copy.
"""

import datetime
import json

API = "/app-api/v1"


def iso(ms):
    return datetime.datetime.fromtimestamp(ms / 1000).isoformat(timespec="milliseconds")


def register(fs):
    original_reset = fs.State.reset

    def reset(self):
        original_reset(self)
        self.copies = {}      # (phone, studySetId) -> copy
        self.change_log = {}  # (phone, studySetId) -> [change]
        self.sync_knobs = {}  # studySetId -> {flag: value}

    fs.State.reset = reset
    fs.state.copies, fs.state.change_log, fs.state.sync_knobs = {}, {}, {}

    def log_entry(seq, set_id, change):
        return {"seq": seq, "studySetId": set_id, "deviceId": change.get("deviceId", ""),
                "objectType": change.get("objectType", ""), "objectId": change.get("objectId", ""),
                "operation": change.get("operation", "upsert"), "revision": change.get("revision", 1),
                "requiredSyncProtocolVersion": change.get("requiredSyncProtocolVersion", 1),
                "payloadSchemaVersion": change.get("payloadSchemaVersion", 1),
                "payloadJson": change.get("payloadJson", "{}"), "blobRefs": change.get("blobRefs", [])}

    def append_change(phone, set_id, change):
        fs.state.seq[(phone, set_id)] = fs.state.seq.get((phone, set_id), 0) + 1
        entry = log_entry(fs.state.seq[(phone, set_id)], set_id, change)
        fs.state.change_log.setdefault((phone, set_id), []).append(entry)
        return entry

    def copy_view(phone, copy, device_id):
        view = {key: value for key, value in copy.items() if key != "bindings"}
        view["updatedAt"] = iso(copy["updatedAt"])
        view["recoverableUntil"] = iso(copy["recoverableUntil"]) if copy.get("recoverableUntil") else None
        view["latestSeq"] = fs.state.seq.get((phone, copy["studySetId"]), 0)
        view["syncDeviceCount"] = sum(1 for status in copy["bindings"].values() if status == "enabled")
        view["deviceBindingStatus"] = copy["bindings"].get(device_id, "none")
        return view

    def find_copy(phone, body):
        return fs.state.copies.get((phone, body.get("studySetId", "")))

    def missing_copy():
        return fs.fail(1902, "云端学习集不存在")

    def push_refusal(phone, body):
        """Why the server takes no push into the copy, or None."""
        copy = find_copy(phone, body)
        if copy is None or copy["isCloudDeleted"]:
            return missing_copy()
        if copy["bindings"].get(body.get("deviceId", "")) != "enabled":
            return fs.fail(1905, "当前设备未开启该学习集同步")
        return None

    push = fs.ROUTES[("POST", API + "/sync/push")]

    @fs.authed
    async def logged_push(request, body, phone):
        refused = push_refusal(phone, body)
        if refused is not None:
            return refused
        answer = await push(request, body)
        data = (json.loads(answer.body) or {}).get("data") or {}
        sent = {change.get("clientChangeId"): change for change in body.get("changes", [])}
        log = fs.state.change_log.setdefault((phone, body.get("studySetId", "")), [])
        logged = {entry["seq"] for entry in log}
        for accepted in data.get("accepted", []):
            change = sent.get(accepted.get("clientChangeId"))
            if change is None or accepted.get("seq") in logged:
                continue
            log.append(log_entry(accepted["seq"], body.get("studySetId", ""),
                                 dict(change, deviceId=body.get("deviceId", ""), revision=accepted.get("revision"))))
        return answer

    @fs.authed
    async def pull(request, body, phone):
        set_id = body.get("studySetId", "")
        copy = find_copy(phone, body)
        if copy is None:
            return missing_copy()
        after, limit = int(body.get("afterSeq", 0)), int(body.get("limit", 500))
        later = [c for c in fs.state.change_log.get((phone, set_id), []) if c["seq"] > after]
        page, has_more = later[:limit], len(later) > limit
        knobs = fs.state.sync_knobs.get(set_id, {})
        latest = page[-1]["seq"] if has_more else fs.state.seq.get((phone, set_id), 0)
        return fs.ok({"studySetId": set_id, "changes": page, "latestSeq": latest, "hasMore": has_more,
                      "needBootstrap": bool(knobs.get("needBootstrap")),
                      "cloudDeleted": bool(knobs.get("cloudDeleted") or copy["isCloudDeleted"]),
                      "requiredSyncProtocolVersion": 1, "requiredObjectSchemaVersions": {}})

    @fs.authed
    async def bootstrap(request, body, phone):
        set_id = body.get("studySetId", "")
        copy = find_copy(phone, body)
        if copy is None:
            return missing_copy()
        live = {}
        for change in fs.state.change_log.get((phone, set_id), []):
            key = (change["objectType"], change["objectId"])
            live.pop(key, None)
            if change["operation"] != "delete":
                live[key] = change
        return fs.ok({"studySetId": set_id, "objects": list(live.values()),
                      "latestSeq": fs.state.seq.get((phone, set_id), 0),
                      "cloudDeleted": bool(copy["isCloudDeleted"]),
                      "requiredSyncProtocolVersion": 1, "requiredObjectSchemaVersions": {}})

    @fs.authed
    async def enable(request, body, phone):
        set_id, device_id = body.get("studySetId", ""), body.get("deviceId", "")
        copy = fs.state.copies.setdefault((phone, set_id), {
            "studySetId": set_id, "name": "", "latestSeq": 0, "updatedAt": fs.now_ms(), "cloudSizeBytes": 0,
            "syncDeviceCount": 0, "requiredSyncProtocolVersion": 1, "requiredObjectSchemaVersions": {},
            "isCloudDeleted": False, "recoverableUntil": None, "bindings": {}})
        copy.update(name=body.get("name", ""), cloudSizeBytes=body.get("cloudSizeBytes", 0),
                    updatedAt=fs.now_ms(), isCloudDeleted=False, recoverableUntil=None)
        copy["bindings"][device_id] = "enabled"
        return fs.ok(copy_view(phone, copy, device_id))

    @fs.authed
    async def listing(request, body, phone):
        device_id = request.query.get("deviceId", "")
        copies = [copy for (owner, _), copy in fs.state.copies.items() if owner == phone]
        return fs.ok({"items": [copy_view(phone, copy, device_id) for copy in copies]})

    def action(change):
        @fs.authed
        async def handler(request, body, phone):
            copy = find_copy(phone, body)
            if copy is None:
                return missing_copy()
            change(copy, body.get("deviceId", ""))
            copy["updatedAt"] = fs.now_ms()
            return fs.ok(copy_view(phone, copy, body.get("deviceId", "")))
        return handler

    def delete_cloud(copy, device_id):
        copy.update(isCloudDeleted=True, recoverableUntil=fs.now_ms() + 30 * 24 * 3600 * 1000)

    def bind(status):
        return lambda copy, device_id: copy["bindings"].__setitem__(device_id, status)

    fs.ROUTES.update({
        ("POST", API + "/sync/push"): logged_push,
        ("POST", API + "/sync/pull"): pull,
        ("POST", API + "/sync/bootstrap-study-set"): bootstrap,
        ("POST", API + "/sync/study-sets/enable"): enable,
        ("GET", API + "/sync/study-sets"): listing,
        ("POST", API + "/sync/study-sets/delete-cloud"): action(delete_cloud),
        ("POST", API + "/sync/study-sets/pause"): action(bind("paused")),
        ("POST", API + "/sync/study-sets/resume"): action(bind("enabled")),
        ("POST", API + "/sync/study-sets/disable-device"): action(bind("disabled")),
    })

    original_control = fs.update_control

    def control(name, body):
        if name == "syncChanges":
            set_id = body.get("studySetId", "")
            phone = fs.account_of_set(set_id, body)
            return [append_change(phone, set_id, change) for change in body.get("changes", [])]
        if name == "syncKnobs":
            fs.state.sync_knobs.update(body)
            return {}
        if name == "syncCopies":
            for copy in body:
                copy = dict({"bindings": {}, "isCloudDeleted": False, "recoverableUntil": None,
                             "updatedAt": fs.now_ms(), "cloudSizeBytes": 0, "name": "",
                             "requiredSyncProtocolVersion": 1, "requiredObjectSchemaVersions": {}}, **copy)
                fs.state.copies[(copy.pop("phone"), copy["studySetId"])] = copy
            return {}
        return original_control(name, body)

    fs.update_control = control

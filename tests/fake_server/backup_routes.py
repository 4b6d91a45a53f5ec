"""Cloud backups of study sets for the loopback test server.

Per account a list of backups, newest first. The package goes to the files
listener's POST /upload through an upload session like any stored object;
the commit turns the stored bytes into a backup, downloadable at
/files/backups/<backupId>.qv on the files listener.

Control: POST /__test/backups {"downloadStatus": 204|206|404|…} answers
every later download with that status instead of the package; null ends it.
"""

import datetime
import uuid

BACKUPS = {}   # phone -> [backup…], newest first
KNOBS = {}


def register(server):
    api = server.API + "/backups/study-sets"
    ok, fail, authed = server.ok, server.fail, server.authed
    state, update = server.state, server.UPDATE

    def file_name(backup_id):
        return "backups/%s.qv" % backup_id

    @authed
    async def list_backups(request, body, phone):
        return ok({"items": BACKUPS.get(phone, [])})

    @authed
    async def upload_token(request, body, phone):
        session_id = "bs-%d" % next(state.counter)
        backup_id = str(uuid.uuid4())
        session = {"uploadSessionId": session_id, "phone": phone, "backupId": backup_id,
                   "uploadToken": "ut-" + uuid.uuid4().hex, "uploadObjectKey": "backups/%s/%s" % (phone, backup_id),
                   "request": body, "data": None}
        state.upload_sessions[session_id] = session
        return ok({"uploadSessionId": session_id, "uploadUrl": server.files_base + "/upload",
                   "uploadToken": session["uploadToken"], "uploadObjectKey": session["uploadObjectKey"],
                   "tempObjectKey": "tmp/" + session["uploadObjectKey"], "backupId": backup_id,
                   "expiresAt": server.now_ms() + 600000})

    @authed
    async def commit(request, body, phone):
        session = state.upload_sessions.get(body.get("uploadSessionId"))
        if session is None or session.get("phone") != phone or session["data"] is None:
            return fail(1901, "文件不存在")
        data, asked = session["data"], session["request"]
        if len(data) != asked.get("sizeBytes"):
            return fail(1903, "文件校验失败")
        backup = {"backupId": session["backupId"], "sourceStudySetId": asked.get("studySetId", ""),
                  "sourceStudySetName": asked.get("studySetName", ""), "sizeBytes": len(data),
                  "createdAt": datetime.datetime.now(datetime.timezone.utc).isoformat(timespec="milliseconds"),
                  "fileName": asked.get("fileName", "")}
        BACKUPS.setdefault(phone, []).insert(0, backup)
        update.files[file_name(backup["backupId"])] = {"name": file_name(backup["backupId"]), "bytes": data}
        del state.upload_sessions[session["uploadSessionId"]]
        return ok(backup)

    def owned(phone, path, tail=""):
        backup_id = path[len(api) + 1:len(path) - len(tail)]
        return next((b for b in BACKUPS.get(phone, []) if b["backupId"] == backup_id), None)

    @authed
    async def download_url(request, body, phone):
        backup = owned(phone, request.path, "/download-url")
        if backup is None:
            return fail(1901, "文件不存在")
        described = update.files[file_name(backup["backupId"])]
        described["status"] = KNOBS.get("downloadStatus")
        return ok({"downloadUrl": "%s/files/%s?sig=%s" % (server.files_base, described["name"], uuid.uuid4().hex),
                   "backupId": backup["backupId"], "expiresAt": server.now_ms() + 600000})

    @authed
    async def delete(request, body, phone):
        backup = owned(phone, request.path)
        if backup is None:
            return fail(1901, "文件不存在")
        BACKUPS[phone].remove(backup)
        update.files.pop(file_name(backup["backupId"]), None)
        return ok(None)

    server.ROUTES.update({("GET", api): list_backups, ("POST", api + "/upload-token"): upload_token,
                          ("POST", api + "/commit"): commit})
    server.PATTERN_ROUTES.extend([("GET", api + r"/[^/]+/download-url", download_url),
                                  ("DELETE", api + r"/[^/]+", delete)])

    reset_update = update.reset

    def reset():
        reset_update()
        BACKUPS.clear()
        KNOBS.clear()
    update.reset = reset

    control = server.update_control

    def backup_control(name, body):
        if name != "backups":
            return control(name, body)
        KNOBS.update(body)
        return {"backups": BACKUPS}
    server.update_control = backup_control

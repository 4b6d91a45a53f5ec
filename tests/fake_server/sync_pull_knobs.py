"""Another device's pushes and pull knobs for the loopback test server.

Control "syncRemotePush" {studySetId, deviceId, changes: [...], phone}
accepts the changes as a push of that device would: each object's revision
rises by one on the server and its payload becomes the server's, so a later
push of this client must name it as its base.
Pull knobs, set per study set through "syncKnobs": "emptyPageWithMore"
answers an empty page that claims more behind it, with the newest seq as
latestSeq (a server racing a push); "pullFailure" {code, message} fails the
pull with that business error.
"""

import json

API = "/app-api/v1"


def register(fs):
    pull = fs.ROUTES[("POST", API + "/sync/pull")]

    async def knobbed_pull(request, body):
        knobs = fs.state.sync_knobs.get(body.get("studySetId", ""), {})
        failure = knobs.get("pullFailure")
        if failure:
            return fs.fail(failure.get("code", 1000), failure.get("message", ""))
        answer = await pull(request, body)
        if not knobs.get("emptyPageWithMore"):
            return answer
        envelope = json.loads(answer.body)
        if envelope.get("isSuccess"):
            envelope["data"].update(changes=[], hasMore=True)
        return fs.web.json_response(envelope)

    fs.ROUTES[("POST", API + "/sync/pull")] = knobbed_pull
    original_control = fs.update_control

    def control(name, body):
        if name != "syncRemotePush":
            return original_control(name, body)
        set_id = body.get("studySetId", "")
        phone = fs.account_of_set(set_id, body)
        accepted = []
        for change in body.get("changes", []):
            revision = fs.accept_object_change(phone, set_id, change)
            accepted.append(dict(change, deviceId=body.get("deviceId", "device-b"), revision=revision))
        return original_control("syncChanges", {"studySetId": set_id, "phone": phone, "changes": accepted})

    fs.update_control = control

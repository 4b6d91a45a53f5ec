"""The realtime hub of the loopback test server: the hub's JSON protocol
(negotiation, one WebSocket per connection, the handshake, records ending
in 0x1E, pings) at <base>/app-api/v1/sync/hub, and a "studySetChanged" notice
to every connection of the account after each push that accepted changes.

It refuses what a real hub refuses: a negotiation of another version than 1,
a socket whose "id" is no connection token this server negotiated for the
same account (or one already used), and a handshake that is not the JSON
protocol at version 1, which is answered with an error record and a close.

Refusals come from the server's faults (a status on the negotiation or on
GET of the hub path). Controls: "hubKnobs" {handshakeError, malformedHandshake,
pingMs} shape the next handshakes; "hubDrop" cuts every socket without a
close message ({deviceId} cuts only the sockets of that device's sign-in); "hubSend" {message} or {raw} sends one framed record or raw
text to every connection; "hubConnections" lists the open connections.
"""

import asyncio
import json
import time
import uuid

from aiohttp import WSMsgType, web

API = "/app-api/v1"
HUB = API + "/sync/hub"
SEPARATOR = "\x1e"


def frame(message):
    return json.dumps(message) + SEPARATOR


def handshake_refusal(record):
    """Why the hub refuses a handshake record, or None."""
    try:
        message = json.loads(record)
    except ValueError:
        return "The handshake is not JSON."
    if not isinstance(message, dict):
        return "The handshake is not a JSON object."
    if message.get("protocol") != "json":
        return "The protocol '%s' is not supported." % message.get("protocol")
    if message.get("version") != 1:
        return "The server does not support version %s of the 'json' protocol." % message.get("version")
    return None


def type_of(record):
    try:
        message = json.loads(record)
    except ValueError:
        return None
    return message.get("type") if isinstance(message, dict) else None


def register(fs):
    hub = {"connections": [], "knobs": {}, "negotiated": {}}  # negotiated: connection token -> phone
    original_reset = fs.State.reset

    def reset(self):
        original_reset(self)
        for connection in hub["connections"]:
            connection["request"].transport.close()
        hub["connections"].clear()
        hub["knobs"] = {}
        hub["negotiated"] = {}

    fs.State.reset = reset

    def token_of(request):
        header = request.headers.get("Authorization", "")
        if header.startswith("Bearer "):
            return header[len("Bearer "):], "header"
        return request.query.get("access_token"), "query"

    @fs.authed
    async def negotiate(request, body, phone):
        if request.query.get("negotiateVersion") != "1":
            return web.json_response({"error": "Negotiate version %s is not supported."
                                      % request.query.get("negotiateVersion")}, status=400)
        connection_token = uuid.uuid4().hex
        hub["negotiated"][connection_token] = phone
        return web.json_response({"negotiateVersion": 1, "connectionId": uuid.uuid4().hex,
                                  "connectionToken": connection_token,
                                  "availableTransports": [{"transport": "WebSockets",
                                                           "transferFormats": ["Text", "Binary"]}]})

    def handshake_answer(record):
        refusal = handshake_refusal(record)
        if refusal:
            return frame({"error": refusal})
        knobs = hub["knobs"]
        if knobs.get("malformedHandshake"):
            return "not json" + SEPARATOR
        if knobs.get("handshakeError"):
            return frame({"error": knobs["handshakeError"]})
        return frame({})

    async def keep_pinging(ws):
        while not ws.closed:
            await asyncio.sleep(hub["knobs"].get("pingMs", 15000) / 1000)
            await ws.send_str(frame({"type": 6}))

    async def hub_socket(request, body):
        token, carried_in = token_of(request)
        phone = fs.state.access_tokens.get(token)
        if phone is None:
            return fs.unauthorized()
        if hub["negotiated"].pop(request.query.get("id"), None) != phone:
            return web.Response(status=404, text="No Connection with that ID")
        ws = web.WebSocketResponse()
        await ws.prepare(request)
        connection = {"request": request, "ws": ws, "phone": phone, "tokenIn": carried_in, "pings": 0,
                      "open": False, "deviceId": fs.state.token_devices.get(token, "")}
        hub["connections"].append(connection)
        pinging, buffer = None, ""
        try:
            async for received in ws:
                if received.type != WSMsgType.TEXT:
                    continue
                fs.state.last_request = time.monotonic()
                buffer += received.data
                while SEPARATOR in buffer:
                    record, buffer = buffer.split(SEPARATOR, 1)
                    if not connection["open"]:
                        answer = handshake_answer(record)
                        await ws.send_str(answer)
                        if answer != frame({}):
                            await ws.close()
                            return ws
                        connection["open"] = True
                        pinging = asyncio.ensure_future(keep_pinging(ws))
                    elif type_of(record) == 6:
                        connection["pings"] += 1
        finally:
            if pinging:
                pinging.cancel()
            if connection in hub["connections"]:
                hub["connections"].remove(connection)
        return ws

    async def send_to(phone, text):
        for connection in list(hub["connections"]):
            if connection["open"] and (phone is None or connection["phone"] == phone):
                await connection["ws"].send_str(text)

    push = fs.ROUTES[("POST", API + "/sync/push")]

    async def notifying_push(request, body):
        answer = await push(request, body)
        data = (json.loads(answer.body) or {}).get("data") or {}
        if data.get("accepted"):
            await send_to(fs.bearer_phone(request), frame({
                "type": 1, "target": "studySetChanged",
                "arguments": [{"studySetId": body.get("studySetId", ""),
                               "changedByDeviceId": body.get("deviceId", "")}]}))
        return answer

    fs.ROUTES.update({
        ("POST", HUB + "/negotiate"): negotiate,
        ("GET", HUB): hub_socket,
        ("POST", API + "/sync/push"): notifying_push,
    })

    def drop(body):
        device_id = body.get("deviceId")
        dropped = [c for c in hub["connections"] if device_id in (None, c["deviceId"])]
        for connection in dropped:
            connection["request"].transport.close()
        return {"dropped": len(dropped)}

    def send_all(body):
        text = body["raw"] if "raw" in body else frame(body.get("message", {}))
        asyncio.ensure_future(send_to(None, text))
        return {"sentTo": sum(1 for c in hub["connections"] if c["open"])}

    original_control = fs.update_control

    def control(name, body):
        if name == "hubKnobs":
            hub["knobs"] = dict(body)
            return {}
        if name == "hubDrop":
            return drop(body)
        if name == "hubSend":
            return send_all(body)
        if name == "hubConnections":
            return [{key: c[key] for key in ("phone", "deviceId", "tokenIn", "pings", "open")} for c in hub["connections"]]
        return original_control(name, body)

    fs.update_control = control
